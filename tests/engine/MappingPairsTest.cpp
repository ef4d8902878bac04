// The NTFS mapping-pairs codec behind every packed run list.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/MappingPairs.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Runs = std::vector<DataRun>;
// As a start value it marks a run that has no place on the volume. In bytes such a run is a header
// with a zero high nibble, so 0x01, 0x10 is a sparse run of 16 clusters.
constexpr std::int64_t S = DataRun::kSparse;

// Gathers the runs handed to the callback, in order. A caller that passes no end pointer can't
// tell a regular end from a damaged array and has to judge by the runs alone, as the round-trip
// test does.
Runs Decode(const Bytes& bytes, MappingPairsEnd* end = nullptr) {
    Runs runs;
    auto e = DecodeMappingPairsTo(bytes, [&runs](const DataRun& r) { runs.push_back(r); });
    if (end) *end = e;
    return runs;
}

TEST(MappingPairs, DecodesTableOfArrays) {
    struct Case {
        const char* what;
        Bytes bytes;
        Runs runs;
    };
    // A header's low nibble is the byte width of the length and its high nibble that of the start;
    // both fields are little-endian. In 0x21, 0x10, 0xE8, 0x03 the length is 16 and the start
    // 0x03E8 = 1000. Then 0x11, 0x08, 0x9C gives length 8 and the signed difference -100, so the
    // start is 900. A sparse run in between leaves the base at 1000.
    const Case cases[] = {
        {"one run, one-byte fields", {0x11, 0x10, 0x20, 0x00}, {{0x20, 0x10}}},
        {"two-byte length", {0x12, 0x80, 0x00, 0x05, 0x00}, {{5, 0x80}}},
        {"second start relative to the first", {0x11, 0x04, 0x64, 0x11, 0x02, 0x0A, 0x00}, {{100, 4}, {110, 2}}},
        {"negative difference in one byte", {0x21, 0x10, 0xE8, 0x03, 0x11, 0x08, 0x9C, 0x00}, {{1000, 16}, {900, 8}}},
        {"sparse run keeps the previous start",
         {0x21, 0x10, 0xE8, 0x03, 0x01, 0x10, 0x11, 0x08, 0x9C, 0x00},
         {{1000, 16}, {S, 16}, {900, 8}}},
        {"3-byte start 0x800000 is negative", {0x31, 0x01, 0x00, 0x00, 0x80, 0x00}, {{-8388608, 1}}},
        {"3-byte start 0x7FFFFF is positive", {0x31, 0x01, 0xFF, 0xFF, 0x7F, 0x00}, {{8388607, 1}}},
        {"8-byte start needs no extension",
         {0x81, 0x01, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x00},
         {{0x0807060504030201, 1}}},
        {"length read unsigned", {0x11, 0xFF, 0x01, 0x00}, {{1, 255}}},
        {"ends at the byte count without a terminator", {0x11, 0x02, 0x03}, {{3, 2}}},
        {"empty array", {}, {}},
        {"terminator first", {0x00, 0x11, 0x01, 0x01}, {}},
    };
    for (const Case& c : cases) {
        MappingPairsEnd end{};
        EXPECT_EQ(Decode(c.bytes, &end), c.runs) << c.what;
        // Running out of bytes exactly between two pairs counts as a regular end too, so the empty
        // array and the one without a zero header also report Terminator.
        EXPECT_EQ(end, MappingPairsEnd::Terminator) << c.what;
    }
}

TEST(MappingPairs, DamagedArraysStopWithoutReadingOutside) {
    struct Case {
        const char* what;
        Bytes bytes;
        Runs before;  // runs decoded ahead of the bad pair
    };
    // Both width-9 cases carry enough bytes for their fields, so the width itself must be refused,
    // not a shortage of data. Header 0x44 asks for 4 + 4 bytes where only two follow.
    const Case cases[] = {
        {"length width 9", {0x11, 0x01, 0x01, 0x19, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 0x00}, {{1, 1}}},
        {"start width 9", {0x91, 0x01, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x00}, {}},
        {"pair runs past the bytes", {0x11, 0x01, 0x05, 0x44, 0x01, 0x02}, {{5, 1}}},
        {"header is the last byte", {0x11}, {}},
    };
    for (const Case& c : cases) {
        // Decode from an exact-size heap copy so that ASan sees any overrun.
        auto exact = std::make_unique<std::uint8_t[]>(c.bytes.size());
        std::copy(c.bytes.begin(), c.bytes.end(), exact.get());
        Runs runs;
        auto end = DecodeMappingPairsTo({exact.get(), c.bytes.size()}, [&runs](const DataRun& r) { runs.push_back(r); });
        EXPECT_EQ(end, MappingPairsEnd::Malformed) << c.what;
        // Pairs ahead of the bad one have already gone to the callback, so a caller that needs all
        // or nothing must drop them itself on Malformed.
        EXPECT_EQ(runs, c.before) << c.what;
    }
}

TEST(MappingPairs, EncodesWithFewestBytes) {
    struct Case {
        const char* what;
        Runs runs;
        Bytes bytes;
    };
    // Lengths are sized as signed numbers although the decoder reads them unsigned, hence 0x80
    // becomes 0x80, 0x00. Start 0 keeps its byte because a start width of zero would mean a sparse
    // run. From 0x100 to 0x7F the difference is -0x81, stored as 0x7F, 0xFF.
    const Case cases[] = {
        {"empty list gives nothing", {}, {}},
        {"length 0x7F in one byte", {{1, 0x7F}}, {0x11, 0x7F, 0x01, 0x00}},
        {"length 0x80 in two bytes", {{1, 0x80}}, {0x12, 0x80, 0x00, 0x01, 0x00}},
        {"start 0 still takes one byte", {{0, 1}}, {0x11, 0x01, 0x00, 0x00}},
        {"start 0x80 takes two bytes", {{0x80, 1}}, {0x21, 0x01, 0x80, 0x00, 0x00}},
        {"negative difference -100 in one byte",
         {{1000, 16}, {S, 16}, {900, 8}},
         {0x21, 0x10, 0xE8, 0x03, 0x01, 0x10, 0x11, 0x08, 0x9C, 0x00}},
        {"difference -0x81 takes two bytes", {{0x100, 1}, {0x7F, 1}}, {0x21, 0x01, 0x00, 0x01, 0x21, 0x01, 0x7F, 0xFF, 0x00}},
    };
    for (const Case& c : cases) EXPECT_EQ(EncodeMappingPairs(c.runs), c.bytes) << c.what;
}

TEST(MappingPairs, SignedByteCountBoundaries) {
    for (int bytes = 1; bytes < 8; ++bytes) {
        // For one byte the bound is 128: 127 and -128 fit, while 128 and -129 need two. The loop
        // stops at 7 because a shift by 63 would leave the positive range of the type.
        const std::int64_t bound = std::int64_t{1} << (8 * bytes - 1);
        EXPECT_EQ(GetSignedByteCount(bound - 1), bytes);
        EXPECT_EQ(GetSignedByteCount(bound), bytes + 1);
        EXPECT_EQ(GetSignedByteCount(-bound), bytes);
        EXPECT_EQ(GetSignedByteCount(-bound - 1), bytes + 1);
    }
    EXPECT_EQ(GetSignedByteCount(0), 1);
    EXPECT_EQ(GetSignedByteCount(INT64_MAX), 8);
    EXPECT_EQ(GetSignedByteCount(INT64_MIN), 8);
}

TEST(MappingPairs, EncodeThenDecodeGivesTheRunsBack) {
    // The fixed seed makes a failing round come out the same on every run.
    std::mt19937_64 rng(12345);
    for (int round = 0; round < 300; ++round) {
        Runs runs;
        const int n = 1 + static_cast<int>(rng() % 12);
        for (int i = 0; i < n; ++i) {
            const int width = 1 + static_cast<int>(rng() % 63);
            // The shift leaves at most `width` bits, 63 at the most, so a length is never
            // negative.
            const std::int64_t length = static_cast<std::int64_t>(rng() >> (64 - width));
            if (rng() % 5 == 0) {
                runs.push_back({S, length});
            } else {
                // Starts anywhere, extremes included: differences must wrap, not trap.
                std::int64_t start = static_cast<std::int64_t>(rng() >> (rng() % 64));
                if (rng() % 7 == 0) start = INT64_MIN + static_cast<std::int64_t>(rng() % 3);
                // A real start equal to the sparse marker would come back as a sparse run, so that
                // one value is replaced.
                if (start == S) start = 0;
                runs.push_back({start, length});
            }
        }
        EXPECT_EQ(Decode(EncodeMappingPairs(runs)), runs) << "round " << round;
    }
}

}  // namespace
