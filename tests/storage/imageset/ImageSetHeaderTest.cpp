// The arithmetic of the image-set header: sector size, the part of a chunk,
// the chunk position rule, and the part list's names.
#include <gtest/gtest.h>

#include "storage/imageset/ImageSetHeader.h"
#include "storage/imageset/ImageSetPartList.h"

namespace {

TEST(ImageSetHeader, SectorSizeFieldIsUsedOnlyForMultiplesOf512UpTo4096) {
    struct Case {
        std::int32_t field;
        std::uint32_t expect;
    };
    // 1536 shows that a multiple of 512 need not be a power of two, and 4096 that the upper limit
    // is included. -512 is a multiple as well but not positive, so it falls back to 512 like the
    // others.
    for (Case c : {Case{512, 512}, Case{4096, 4096}, Case{1536, 1536}, Case{1000, 512}, Case{8192, 512},
                   Case{0, 512}, Case{-512, 512}}) {
        ImageSetHeader h;
        h.sectorSizeField = c.field;
        EXPECT_EQ(h.SectorSize(), c.expect) << c.field;
    }
}

TEST(ImageSetHeader, ChunksBelongToTheFirstPartWhoseRunningCountReachesThem) {
    ImageSetHeader h;
    // The running counts are 3 and 8. Chunk 3 is not below 3 but is below 8, so it is the first
    // chunk of part 1; chunk 8 is below neither and gets -1.
    h.chunksPerPart = {3, 5};
    struct Case {
        std::int64_t chunk;
        std::int32_t part;
        bool first;
    };
    for (Case c : {Case{0, 0, true}, Case{2, 0, false}, Case{3, 1, true}, Case{7, 1, false}, Case{8, -1, false},
                   Case{-1, -1, false}}) {
        EXPECT_EQ(h.PartOfChunk(c.chunk), c.part) << c.chunk;
        EXPECT_EQ(h.IsFirstChunkOfPart(c.chunk), c.first) << c.chunk;
    }
    h.chunksPerPart = {2, 0, 2};  // an empty part holds nothing
    // The running counts are 2, 2 and 4, so chunk 2 passes over the empty part 1 and opens part 2.
    EXPECT_EQ(h.PartOfChunk(2), 2);
    EXPECT_TRUE(h.IsFirstChunkOfPart(2));
}

TEST(ImageSetHeader, ChunkRangesFollowTheEndTableAndRefuseBadEnds) {
    // Chunks per part {2, 2} with the end table {100, 250, 40, 90}.
    const std::int32_t ends[] = {100, 250, 40, 90};
    // The part size includes the leading 512 bytes, which the end table does not count.
    const std::int64_t partSize = 512 + 1000;
    struct Case {
        int chunk;
        std::int64_t offset, length;
    };
    for (Case c : {Case{0, 512, 100}, Case{1, 612, 150}, Case{2, 512, 40}, Case{3, 552, 50}}) {
        bool first = c.chunk == 0 || c.chunk == 2;
        // For chunk 2 this passes 250, the end of the other part's last chunk. It must be ignored
        // because the chunk is first in its part: the offset is 512, not 762.
        std::int32_t previous = c.chunk == 0 ? 0 : ends[c.chunk - 1];
        // Chunk 3 runs from 40 to 90 in the part's data, which gives offset 512 + 40 = 552 and
        // length 50.
        auto r = ResolveChunkRange(first, previous, ends[c.chunk], partSize, 1 << 20);
        ASSERT_TRUE(r) << c.chunk;
        EXPECT_EQ(r->offset, c.offset);
        EXPECT_EQ(r->length, c.length);
    }
    struct Bad {
        const char* what;
        bool first;
        std::int32_t previous, end;
        std::int64_t maxLength;
    };
    // The part holds 1000 bytes of data, so an end of 1001 is one too many. The last case fits the
    // part and fails only on its length, 1000 against 999.
    for (Bad b : {Bad{"negative end", true, 0, -1, 1 << 20}, Bad{"negative start", false, -8, 10, 1 << 20},
                  Bad{"decreasing within a part", false, 250, 40, 1 << 20},
                  Bad{"past the part", false, 900, 1001, 1 << 20}, Bad{"longer than allowed", true, 0, 1000, 999}}) {
        EXPECT_FALSE(ResolveChunkRange(b.first, b.previous, b.end, partSize, b.maxLength)) << b.what;
    }
    // Start and end are both 1000, so the offset 1512 equals the part size and the length is 0.
    // Equal ends are allowed; only decreasing ones are refused.
    EXPECT_TRUE(ResolveChunkRange(false, 1000, 1000, partSize, 10));  // an empty chunk at the part's end
}

TEST(ImageSetHeader, HeaderFieldsAreReadAndImpossibleSetsRefused) {
    std::vector<std::uint8_t> b(512, 0);
    // Fields are little-endian: 4096 is written as the bytes 00 10 00 00.
    auto put = [&](std::size_t off, std::int32_t v) {
        for (int i = 0; i < 4; ++i) b[off + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
    };
    put(256, 4096);
    put(260, 3);
    // The count of 2 decides how many of the four-byte fields from byte 276 are read; here they
    // are 3 and 4, adding up to the chunk total 7.
    put(268, 2);
    put(272, 7);
    put(276, 3);
    put(280, 4);
    auto h = ParseImageSetHeader(b);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->SectorSize(), 4096u);
    EXPECT_EQ(h->compressionType, 3);
    EXPECT_EQ(h->SectorCount(), 7 * 256);
    EXPECT_EQ(h->chunksPerPart, (std::vector<std::int32_t>{3, 4}));
    // 58 is the largest part count accepted. The fields after the second are zero, so parts
    // without chunks do not make the header invalid.
    put(268, 58);
    EXPECT_TRUE(ParseImageSetHeader(b));
    put(268, 59);
    EXPECT_FALSE(ParseImageSetHeader(b));
    // The count is valid again, so the next refusal comes from the length of 511 bytes alone.
    put(268, 2);
    EXPECT_FALSE(ParseImageSetHeader(std::span(b).first(511)));
}

TEST(ImageSetPartList, NamesComeFromTheHeaderPathAndTheLinesFileNames) {
    EXPECT_EQ(imageset::PartListPath("/data/set/disk.img")->string(), "/data/set/disk.qzl");
    // The last '.' of the whole path is in the folder name, and the file name has no extension to
    // replace.
    EXPECT_FALSE(imageset::PartListPath("/data/set.v2/disk"));  // a '.' in a folder name does not count

    struct Case {
        std::string line;
        const char* expect;  // null: refused
    };
    const Case cases[] = {
        {"C:\\Images\\disk.part0.qzi\r\n", "/h/disk.part0.qzi"},
        {"/elsewhere/disk.part1.qzi\n", "/h/disk.part1.qzi"},
        {"../../etc/passwd\r\n", "/h/passwd"},
        {"disk.part2.qzi", "/h/disk.part2.qzi"},
        {"C:\\Images\\..\r\n", nullptr},
        {"\r\n", nullptr},
        {std::string("a\0b\r\n", 5), nullptr},
    };
    for (const auto& c : cases) {
        // Folders are cut off at either kind of slash and the rest is put under the header's
        // folder, so no line can lead out of it. A line that leaves "..", nothing or a name with a
        // zero byte is refused.
        auto p = imageset::ResolvePartLine(c.line, "/h");
        if (c.expect) {
            ASSERT_TRUE(p) << c.line;
            EXPECT_EQ(p->string(), c.expect);
        } else {
            EXPECT_FALSE(p) << c.line;
        }
    }

    std::string text = "one\r\ntwo\n" + std::string(600, 'x') + "\r\nlast";
    // The second argument limits the number of lines. A piece ends after its line feed or at 269
    // bytes, and line ends stay in the pieces.
    auto lines = imageset::SplitPartLines(text, 10);
    ASSERT_EQ(lines.size(), 6u);  // the 602-byte line comes in pieces of 269
    EXPECT_EQ(lines[0], "one\r\n");
    EXPECT_EQ(lines[1], "two\n");
    EXPECT_EQ(lines[2].size(), 269u);
    // 602 - 2 * 269 = 64 bytes are left: 62 letters and the CR LF.
    EXPECT_EQ(lines[4], std::string(600 - 2 * 269, 'x') + "\r\n");
    EXPECT_EQ(lines[5], "last");
    EXPECT_EQ(imageset::SplitPartLines(text, 1).size(), 1u);
}

}  // namespace
