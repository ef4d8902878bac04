#include <gtest/gtest.h>

#include <string>

#include "carving/analysers/VideoAnalysers.h"
#include "engine/search/CRawFileInfo.h"
#include "tests/carving/CarveSample.h"
#include "tests/carving/video/ByteBuilder.h"

using qvtest::ByteBuilder;

namespace {

ByteBuilder& Chunk(ByteBuilder& b, const char* id, std::uint32_t size, std::uint8_t fill = 0x61) {
    return b.Text(id).BE(size, 4).Fill(size - 8, fill);
}

// ".RMF" (18 bytes), PROP (50), then an MDPR naming `stream` after 40 bytes of
// its fields (68 + 40 = 108 from the start), 100 bytes long.
ByteBuilder RealHeader(const std::string& stream) {
    ByteBuilder b;
    Chunk(b, ".RMF", 18, 0);
    Chunk(b, "PROP", 50, 0);
    b.Text("MDPR").BE(100, 4).Fill(32, 0).Raw({static_cast<std::uint8_t>(stream.size())}).Text(stream);
    return b.Fill(168 - b.size(), 0);
}

// The empty index chunk that closes an RMVB file.
ByteBuilder& ClosingIndex(ByteBuilder& b) { return b.Text("INDX").BE(20, 4).BE(0, 2).BE(0, 4).BE(2, 2).BE(0, 4); }

}  // namespace

TEST(RealMediaMatch, VideoStreamNameMakesRmvb) {
    const struct {
        const char* name;
        ByteBuilder sample;
        int typeId;
    } cases[] = {
        {"video stream", RealHeader("The Video Stream"), 95},
        {"audio stream", RealHeader("The Audio Stream"), 94},
        {"no MDPR", ByteBuilder().Text(".RMF").Fill(400, 0).Text("Video Stream"), 94},
        {"name 160 bytes past MDPR", ByteBuilder().Text(".RMF").Fill(60).Text("MDPR").Fill(149).Text("Video Stream"), 94},
        {"name just within 160 bytes", ByteBuilder().Text(".RMF").Fill(60).Text("MDPR").Fill(144).Text("Video Stream"), 95},
        {"MDPR past 1,024 bytes", ByteBuilder().Text(".RMF").Fill(1100).Text("MDPR").Text("Video Stream"), 94},
    };
    for (const auto& c : cases) {
        FileRM_RMVBAnalyser rm;
        CRawFileInfo record;
        std::vector<std::uint8_t> bytes = c.sample;
        bytes.resize(2048, 0);
        ASSERT_TRUE(rm.Match(SectorView(bytes), &record)) << c.name;
        EXPECT_EQ(record.GetTypeId(), c.typeId) << c.name;
        EXPECT_EQ(record.GetSize(), 0) << c.name;
    }
}

TEST(RealMediaAnalyse, RmChunkWalkStopsAtUnknownOrEmptyChunk) {
    const struct {
        const char* name;
        const char* next;  // the chunk after DATA
        std::uint32_t nextSize;
        std::int64_t extra;  // bytes of that chunk counted
    } cases[] = {
        {"index chunk counted", "INDX", 40, 40},
        {"unknown chunk", "RMJE", 40, 0},
        {"lower-case chunk", "indx", 40, 0},
        {"chunk of size 0", "INDX", 0, 0},
        {"chunk smaller than its header", "INDX", 4, 0},
    };
    for (const auto& c : cases) {
        ByteBuilder b = RealHeader("The Audio Stream");
        Chunk(b, "CONT", 30);
        Chunk(b, "DATA", 1000);
        const std::int64_t before = static_cast<std::int64_t>(b.size());
        b.Text(c.next).BE(c.nextSize, 4).Fill(32, 0x62);
        FileRM_RMVBAnalyser rm;
        const auto r = qvtest::CarveSample(rm, b);
        EXPECT_EQ(r.typeId, 94) << c.name;
        EXPECT_EQ(r.size, before + c.extra) << c.name;
    }
}

// RMVB: the file ends after its empty closing index chunk, found sector by
// sector over sectors of data; across a sector boundary it ends with the
// sector that holds the pattern's end. Any sector size, in any order.
TEST(RealMediaAnalyse, RmvbEndsAtClosingIndex) {
    const struct {
        std::uint32_t sectorSize;
        std::size_t indexAt;  // offset of the closing index in the file
        std::int64_t size;
    } cases[] = {
        {512, 3000, 3020},       {4096, 9000, 9020},  {512, 2 * 512 + 500, 4 * 512}, {512, 2 * 512 + 496, 4 * 512},
        {4096, 4096 + 4090, 3 * 4096}, {512, 3000, 3020},
    };
    for (const auto& c : cases) {
        ByteBuilder b = RealHeader("The Video Stream");
        b.Fill(c.indexAt - b.size(), 0x63);
        ClosingIndex(b).PadTo(c.sectorSize);
        qvtest::CarveOptions options;
        options.sectorSize = c.sectorSize;
        FileRM_RMVBAnalyser rmvb;
        const auto r = qvtest::CarveSample(rmvb, b, options);
        EXPECT_EQ(r.typeId, 95) << c.indexAt;
        EXPECT_EQ(r.size, c.size) << c.indexAt << " in sectors of " << c.sectorSize;
    }
}

// Without the closing index the search runs to the device's end and the file
// ends one sector before it.
TEST(RealMediaAnalyse, RmvbWithoutClosingIndexEndsBeforeLastSector) {
    ByteBuilder b = RealHeader("The Video Stream");
    b.Fill(2000, 0x63).PadTo(512);
    FileRM_RMVBAnalyser rmvb;
    const auto r = qvtest::CarveSample(rmvb, b);
    EXPECT_EQ(r.size, static_cast<std::int64_t>(b.size()) + 64 * 1024 - 512);
}
