// Matroska, Flash video and Shockwave Flash: the containers whose size comes
// from one header field or a walk over tags.
#include <gtest/gtest.h>

#include "carving/analysers/VideoAnalysers.h"
#include "tests/carving/CarveSample.h"
#include "tests/carving/video/ByteBuilder.h"

using qvtest::ByteBuilder;

namespace {

// The EBML header element with `size` (its size field's bytes) and `content`
// bytes, then what follows.
ByteBuilder Ebml(std::initializer_list<std::uint8_t> size, std::size_t content) {
    ByteBuilder b;
    b.Raw({0x1A, 0x45, 0xDF, 0xA3}).Raw(size).Fill(content, 0x42);
    return b;
}

}  // namespace

TEST(MkvMatch, SegmentSizeGivesTheFileSize) {
    const struct {
        const char* name;
        ByteBuilder sample;
        std::int64_t size;  // -1: no match
    } cases[] = {
        {"one-byte header size, 8-byte segment size",
         Ebml({0x9F}, 31).Raw({0x18, 0x53, 0x80, 0x67}).Raw({0x01, 0, 0, 0, 0, 0x10, 0, 0}), 36 + 12 + 1048576},
        {"2-byte header size", Ebml({0x40, 0x23}, 35).Raw({0x18, 0x53, 0x80, 0x67}).Raw({0x01, 0, 0, 0, 0, 0, 0, 9}),
         41 + 12 + 9},
        {"4-byte segment size", Ebml({0x9F}, 31).Raw({0x18, 0x53, 0x80, 0x67}).Raw({0x10, 0x00, 0x20, 0x00}),
         36 + 8 + 0x2000},
        {"segment size above 4 GiB",
         Ebml({0x9F}, 31).Raw({0x18, 0x53, 0x80, 0x67}).Raw({0x01, 0, 0, 0x01, 0, 0, 0, 0}),
         36 + 12 + (1ll << 32)},  // a header's size stays whole above the largest carved file
        {"header ends at 512", Ebml({0x41, 0xFA}, 506).Raw({0x18, 0x53, 0x80, 0x67}).Raw({0x81}), 512 + 4 + 1 + 1},
        {"header ends after 512", Ebml({0x41, 0xFB}, 507).Raw({0x18, 0x53, 0x80, 0x67}).Raw({0x81}), -1},
        {"size byte 0", Ebml({0x00}, 31).Raw({0x18, 0x53, 0x80, 0x67}).Raw({0x81}), -1},
        {"no segment", Ebml({0x9F}, 31).Raw({0x1F, 0x43, 0xB6, 0x75}).Raw({0x81}), -1},
        {"segment of unknown size", Ebml({0x9F}, 31).Raw({0x18, 0x53, 0x80, 0x67}).Raw({0xFF}), -1},
    };
    for (const auto& c : cases) {
        FileMKVAnalyser mkv;
        const auto r = qvtest::CarveSample(mkv, c.sample);
        EXPECT_EQ(r.matched ? r.size : -1, c.size) << c.name;
        if (r.matched) {
            EXPECT_FALSE(r.analysed) << c.name;
        }
    }
}

namespace {

// An FLV header, then tags of the given data sizes (type 9), each followed by
// its previous-tag-size field.
ByteBuilder Flv(std::initializer_list<std::uint32_t> tags, std::uint8_t version = 1, std::uint32_t firstField = 0) {
    ByteBuilder b;
    b.Text("FLV").Raw({version, 5}).BE(9, 4).BE(firstField, 4);
    for (std::uint32_t length : tags) b.Raw({9}).BE(length, 3).Fill(7).Fill(length, 0x77).BE(length + 11, 4);
    return b;
}

}  // namespace

TEST(FlvAnalyse, WalksTagsToLastPreviousTagSizeField) {
    const struct {
        const char* name;
        ByteBuilder sample;
        std::vector<std::uint8_t> after;  // device bytes after the sample's sector(s)
        std::int64_t size;                // -1: dropped
    } cases[] = {
        {"three tags, then no tag type", Flv({100, 40, 7}), {0x55}, 13 + 111 + 4 + 51 + 4 + 18 + 4},
        {"version 2", Flv({100}, 2), {0x55}, -1},
        {"first field not zero", Flv({100}, 1, 5), {0x55}, -1},
    };
    for (const auto& c : cases) {
        FileFLVAnalyser flv;
        std::vector<std::uint8_t> sample = c.sample;
        qvtest::CarveOptions options;
        options.after = c.after;
        // The byte after the sample is the next "tag type"; keep the sample unpadded.
        sample.insert(sample.end(), c.after.begin(), c.after.end());
        const auto r = qvtest::CarveSample(flv, sample, options);
        ASSERT_TRUE(r.matched) << c.name;
        EXPECT_EQ(r.size > 0 ? r.size : -1, c.size) << c.name;
        if (c.size > 0) {
            EXPECT_EQ(r.typeId, 90) << c.name;
        }
    }
}

TEST(FlvAnalyse, WrongPreviousTagSizeEndsAfterThatTag) {
    ByteBuilder b;
    b.Text("FLV").Raw({1, 5}).BE(9, 4).BE(0, 4);
    b.Raw({9}).BE(20, 3).Fill(7).Fill(20).BE(31, 4);   // right
    b.Raw({8}).BE(10, 3).Fill(7).Fill(10).BE(99, 4);   // wrong: the walk ends after the next tag
    b.Raw({18}).BE(5, 3).Fill(7).Fill(5).BE(16, 4);
    b.Raw({9}).BE(5, 3).Fill(7).Fill(5).BE(16, 4);
    FileFLVAnalyser flv;
    EXPECT_EQ(qvtest::CarveSample(flv, b).size, 13 + 31 + 4 + 21 + 4 + 16);
}

TEST(SwfMatch, LengthFieldGivesTheSize) {
    const struct {
        ByteBuilder sample;
        std::int64_t size;  // -1: no match
    } cases[] = {
        {ByteBuilder().Text("FWS").Raw({4}).LE(3000, 4).Fill(8), 3000},
        {ByteBuilder().Text("CWS").Raw({9}).LE(100000, 4).Fill(8), 100008},
        {ByteBuilder().Text("CWS").Raw({6}).LE(10, 4).Fill(8), 18},
        {ByteBuilder().Text("CWS").Raw({5}).LE(100000, 4).Fill(8), -1},
        {ByteBuilder().Text("fws").Raw({9}).LE(100000, 4).Fill(8), -1},
        {ByteBuilder().Text("ZWS").Raw({13}).LE(100000, 4).Fill(8), -1},
    };
    for (const auto& c : cases) {
        FileSWFAnalyser swf;
        const auto r = qvtest::CarveSample(swf, c.sample);
        EXPECT_EQ(r.matched ? r.size : -1, c.size);
        if (r.matched) {
            EXPECT_EQ(r.typeId, 62);
        }
    }
}
