#include <gtest/gtest.h>

#include <vector>

#include "carving/analysers/VideoAnalysers.h"
#include "engine/search/CRawFileInfo.h"
#include "storage/CMemoryStorageDevice.h"
#include "tests/carving/CarveSample.h"
#include "tests/carving/video/ByteBuilder.h"
#include "tests/carving/video/VideoCarve.h"

using qvtest::ByteBuilder;

namespace {

// An MPEG-1 pack header (12 bytes, the pattern 21 00 01 00 after the start code).
ByteBuilder& Pack(ByteBuilder& b) { return b.Raw({0, 0, 1, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x00, 0x01}); }
ByteBuilder& SystemHeader(ByteBuilder& b) { return b.Raw({0, 0, 1, 0xBB}).BE(6, 2).Fill(6, 0x80); }
ByteBuilder& Packet(ByteBuilder& b, std::uint8_t id, std::uint16_t length) {
    return b.Raw({0, 0, 1, id}).BE(length, 2).Fill(length, 0x5A);
}

// Packs of a system header and one packet each (the first), then packs of one
// packet, then a packet without a pack.
ByteBuilder Mpeg1Stream(int packs, std::uint16_t packet = 2000) {
    ByteBuilder b;
    for (int i = 0; i < packs; ++i) {
        Pack(b);
        if (i == 0) SystemHeader(b);
        Packet(b, 0xE0, packet);
    }
    return Packet(b, 0xC0, 300);
}

// Counts the usage events while alive.
struct UsageEvents {
    std::vector<int> codes;
    explicit UsageEvents(FileMPGAnalyser& mpg) {
        mpg.SetUsageSink([this](int code) { codes.push_back(code); });
    }
};

}  // namespace

TEST(MpgMatch, KnownPatternsAfterTheStartCode) {
    const std::uint32_t known[] = {0x21000100, 0x2100716F, 0x44002C48, 0x21000109, 0x44000400, 0x2FFFFF13, 0x44000404};
    for (std::uint32_t pattern : known) {
        for (std::uint8_t code : {0xBA, 0xB3}) {
            FileMPGAnalyser mpg;
            CRawFileInfo record;
            const std::vector<std::uint8_t> bytes = ByteBuilder().Raw({0, 0, 1, code}).BE(pattern, 4).Fill(504);
            EXPECT_TRUE(mpg.Match(SectorView(bytes), &record)) << std::hex << pattern;
            EXPECT_EQ(record.GetTypeId(), 109);
        }
    }
    for (std::uint32_t pattern : {0x44001480u, 0x21000101u, 0u}) {
        FileMPGAnalyser mpg;
        CRawFileInfo record;
        const std::vector<std::uint8_t> bytes = ByteBuilder().Raw({0, 0, 1, 0xBA}).BE(pattern, 4).Fill(504);
        EXPECT_FALSE(mpg.Match(SectorView(bytes), &record)) << std::hex << pattern;
    }
}

TEST(MpgAnalyse, WalksPacksAndPacketsToTheStreamEnd) {
    const ByteBuilder stream = Mpeg1Stream(5);
    const auto streamSize = static_cast<std::int64_t>(stream.size());
    const struct {
        const char* name;
        std::vector<std::uint8_t> after;  // bytes right after the stream
        std::int64_t size;                // -1: dropped
    } cases[] = {
        {"100 zero bytes end it at the first", std::vector<std::uint8_t>(150, 0), streamSize},
        {"the program end code ends it after the code",
         ByteBuilder().Raw({0, 0, 1, 0xB9}).Raw({0xFF, 0xFF}).Fill(20, 0x11), streamSize + 4},
        {"bytes of no packet end it", ByteBuilder().Fill(64, 0x11), streamSize},
        {"50 zero bytes, then more packets",
         ByteBuilder().Fill(50).Append(Mpeg1Stream(1, 100)).Fill(200), streamSize + 50 + 12 + 12 + 106 + 306},
    };
    for (const auto& c : cases) {
        ByteBuilder sample = stream;
        sample.Append(c.after);
        FileMPGAnalyser mpg;
        UsageEvents events(mpg);
        const auto r = qvtest::CarveSample(mpg, sample);
        ASSERT_TRUE(r.matched) << c.name;
        EXPECT_EQ(r.size, c.size) << c.name;
        EXPECT_EQ(events.codes, std::vector<int>{FileMPGAnalyser::kUsageEventWalked}) << c.name;
    }
}

// A system header not followed by a packet fails a stream shorter than
// 102,400 bytes (no size, no usage event); a longer one ends there.
TEST(MpgAnalyse, SystemHeaderWithoutPacket) {
    for (std::uint16_t first : {100, 60000}) {
        ByteBuilder b;
        Pack(b);
        Packet(b, 0xE0, first);
        if (first > 1000) Pack(b), Packet(b, 0xE0, 60000);
        const std::int64_t before = static_cast<std::int64_t>(b.size());
        Pack(b);
        SystemHeader(b).Fill(40, 0x11);
        FileMPGAnalyser mpg;
        UsageEvents events(mpg);
        const auto r = qvtest::CarveSample(mpg, b);
        EXPECT_EQ(r.size, first > 1000 ? before + 12 + 12 : 0) << first;
        EXPECT_EQ(events.codes.size(), first > 1000 ? 1u : 0u) << first;
    }
}

// Candidates inside the stream accepted last: one starting inside is
// rejected without a walk; one whose walk ends inside is rejected after it.
TEST(MpgAnalyse, CandidatesInsideTheLastStreamAreRejected) {
    // Sectors 4..11: the stream found first, with a pack starting at sector 6
    // as well; sector 1: a stream of 1,488 bytes whose last sector is sector
    // 3, so that it ends at the first sector of the other.
    std::vector<std::uint8_t> image(40 * 512, 0x11);
    auto put = [&](std::size_t at, const std::vector<std::uint8_t>& bytes) {
        std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
    };
    ByteBuilder main;
    Pack(main);
    Packet(main, 0xE0, 4000);
    main.Fill(200);
    put(4 * 512, main);
    ByteBuilder inner;
    Pack(inner);
    Packet(inner, 0xE0, 100);
    put(6 * 512, inner);
    ByteBuilder early;
    Pack(early);
    Packet(early, 0xE0, 1488 - 18);
    put(1 * 512, early);
    CMemoryStorageDevice device(image);

    FileMPGAnalyser mpg;
    UsageEvents events(mpg);
    const auto first = qvtest::CarveOnDevice(mpg, device, 4);
    EXPECT_EQ(first.size, 12 + 4006);
    EXPECT_EQ(events.codes.size(), 1u);

    EXPECT_EQ(qvtest::CarveOnDevice(mpg, device, 6).size, 0);  // starts inside
    EXPECT_EQ(events.codes.size(), 1u);
    EXPECT_EQ(qvtest::CarveOnDevice(mpg, device, 1).size, 0);  // ends inside
    EXPECT_EQ(events.codes.size(), 2u);

    // A new search forgets the last stream (another instance going away does not).
    { FileMPGAnalyser other; }
    EXPECT_EQ(qvtest::CarveOnDevice(mpg, device, 6).size, 0);
    mpg.BeginSearch();
    EXPECT_EQ(qvtest::CarveOnDevice(mpg, device, 6).size, 12 + 106);
}
