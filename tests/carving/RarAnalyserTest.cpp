/*
 * Tests the sizing of RAR 4 archives, which works by walking from block to block. RarBuilder
 * assembles archives in memory, and Carve runs a new analyser over them and returns the match,
 * type and size. Other tests call ParseRarBlock on bare headers, or Match and then Analyse on a
 * device with unreadable sectors. Expected sizes come mostly from building the same archive
 * without the part that should not count.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "carving/analysers/archive/FileRARAnalyser.h"
#include "carving/analysers/archive/RarBlock.h"
#include "engine/search/CRawFileInfo.h"
#include "platform/os/ByteReader.h"
#include "storage/CMemoryStorageDevice.h"
#include "tests/carving/CarveSample.h"
#include "tests/carving/CarvedFileLimit.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempDir.h"

namespace {

// Kept an aggregate so that cases can list the fields in order: {"b", "xyz", 2} claims 2 unpacked
// bytes for 3 bytes of data.
struct RarFile {
    std::string name;
    std::string data;
    std::uint32_t unpacked = 0xFFFFFFFF;  // all ones: the data's length
    std::uint8_t host = 2;
};

// A RAR 4 archive: marker, a 13-byte archive header, stored files, and the
// standard end block when asked.
struct RarBuilder {
    platform::ByteWriter w;

    RarBuilder() {
        const std::uint8_t marker[] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
        w.Raw(marker, sizeof marker);
        // Header writes the 7 common bytes and the zeros fill up the 13 it declares. With the
        // 7-byte marker the first file block starts at byte 20.
        Header(0x73, 13);
        w.Zeros(6);
    }
    void Header(std::uint8_t type, std::uint16_t headSize, std::uint16_t flags = 0) {
        w.U16(0x1234);  // the check value is not read
        w.U8(type);
        w.U16(flags);
        w.U16(headSize);
    }
    RarBuilder& File(const RarFile& f) {
        // The 32 is the fixed part: 7 common bytes and the 25 written below, up to the name. The
        // header size takes in the name but not the data, whose length is the packed size that
        // follows.
        Header(0x74, static_cast<std::uint16_t>(32 + f.name.size()), 0x8000);
        w.U32(static_cast<std::uint32_t>(f.data.size()));
        w.U32(f.unpacked == 0xFFFFFFFF ? static_cast<std::uint32_t>(f.data.size()) : f.unpacked);
        w.U8(f.host);
        w.U32(0);  // crc
        w.U32(0);  // time
        w.U8(20);
        w.U8(0x30);  // stored
        w.U16(static_cast<std::uint16_t>(f.name.size()));
        w.U32(0x20);
        w.Raw(f.name.data(), f.name.size());
        w.Raw(f.data.data(), f.data.size());
        return *this;
    }
    RarBuilder& Block(std::uint8_t type, std::uint16_t headSize) {
        Header(type, headSize);
        // The declared size includes the 7 bytes already written. It must be at least 7, since a
        // smaller one would wrap round in this unsigned subtraction.
        w.Zeros(headSize - 7u);
        return *this;
    }
    RarBuilder& End() {
        // A complete 7-byte block, which is the 7 the tests add for an archive with an end.
        const std::uint8_t end[] = {0xC4, 0x3D, 0x7B, 0x00, 0x40, 0x07, 0x00};
        w.Raw(end, sizeof end);
        return *this;
    }
    // Returns a copy, so the bytes outlive the temporary builder at the end of a chained call.
    std::vector<std::uint8_t> Bytes() const { return w.data(); }
};

qvtest::CarveResult Carve(const std::vector<std::uint8_t>& sample) {
    FileRARAnalyser analyser;
    return qvtest::CarveSample(analyser, sample);
}

}  // namespace

TEST(RarAnalyser, SizesFromTheBlockWalk) {
    const RarFile one{"one.txt", "first file"}, two{"two.txt", std::string(900, 't')};
    // 20 bytes of marker and archive header, 49 for the first file (32 + 7 + 10) and 939 for the
    // second (32 + 7 + 900) make 1008, or 1015 with the end block. Where a block is refused, the
    // expected size ends just before it, at 69 after the first file, and an end block behind it
    // does not count.
    const std::size_t withoutEnd = RarBuilder().File(one).File(two).Bytes().size();
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::size_t size;
    } cases[] = {
        {"two files and the end block", RarBuilder().File(one).File(two).End().Bytes(), withoutEnd + 7},
        {"no end block", RarBuilder().File(one).File(two).Bytes(), withoutEnd},
        {"packed above unpacked", RarBuilder().File(one).File({"b", "xyz", 2}).Bytes(),
         RarBuilder().File(one).Bytes().size()},
        {"host system 5", RarBuilder().File(one).File({"b", "xyz", 0xFFFFFFFF, 5}).Bytes(),
         RarBuilder().File(one).Bytes().size()},
        {"a block of type 0x79", RarBuilder().File(one).Block(0x79, 20).End().Bytes(),
         RarBuilder().File(one).Bytes().size()},
        {"old-style blocks pass",
         RarBuilder().File(one).Block(0x76, 12).Block(0x7A, 16).End().Bytes(),
         RarBuilder().File(one).Bytes().size() + 12 + 16 + 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = Carve(c.bytes);
        ASSERT_TRUE(r.matched);
        EXPECT_EQ(r.typeId, 58);
        EXPECT_EQ(r.size, static_cast<std::int64_t>(c.size));
    }
}

// Feeds single headers to the parser: two check bytes, the type, two bytes of flags, then the
// header size, low byte first. Cases come in pairs on either side of a limit, such as 10 and 9 for
// the archive header or 7 and 6 for type 0x76. Added data is read from byte 7 on: 10 01 is 0x110,
// so the comment block is 8 + 272 = 280 bytes long.
TEST(RarAnalyser, BlockChecks) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> header;
        int parsed;
        std::uint64_t length;
    } cases[] = {
        {"archive header of 10", {0, 0, 0x73, 0, 0, 10, 0, 0, 0, 0}, 1, 10},
        {"archive header of 9", {0, 0, 0x73, 0, 0, 9, 0, 0, 0, 0}, 0, 0},
        {"comment adds its u16", {0, 0, 0x75, 0, 0, 8, 0, 0x10, 0x01}, 1, 8 + 0x110},
        {"authenticity header size 7", {0, 0, 0x76, 0, 0, 7, 0}, 1, 7},
        {"header size 6", {0, 0, 0x76, 0, 0, 6, 0}, 0, 0},
        {"old subblock adds its u32", {0, 0, 0x77, 0, 0, 14, 0, 0, 0, 0, 1, 0, 0, 0}, 1, 14 + 0x1000000},
        {"old subblock with byte 13 set", {0, 0, 0x77, 0, 0, 14, 0, 0, 0, 0, 1, 0, 0, 1}, 0, 0},
        {"end block with a u32 of data", {0, 0, 0x7B, 0, 0, 11, 0, 5, 0, 0, 0}, 1, 16},
        {"marker type", {0, 0, 0x72, 0, 0, 7, 0}, 0, 0},
        {"cut short", {0, 0, 0x73, 0, 0, 13}, 0, 0},
        {"file header cut before its sizes", {0, 0, 0x74, 0, 0, 40, 0, 1, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint64_t length = 0;
        EXPECT_EQ(ParseRarBlock(c.header, length), c.parsed);
        // The length is compared only for accepted headers; the zeros in the refused cases are
        // fillers.
        if (c.parsed) {
            EXPECT_EQ(length, c.length);
        }
    }
}

TEST(RarAnalyser, WalkPastTheLimitKeepsThePositionReached) {
    // A packed size of 0xF0000000 runs past the device's end: the read there
    // fails and no size is set. With a walk limit below it the walk stops
    // before reading, and the position is the size (cut at the largest carved file).
    std::vector<std::uint8_t> huge = RarBuilder().File({"big", ""}).Bytes();
    const std::uint8_t packed[] = {0x00, 0x00, 0x00, 0xF0, 0x00, 0x00, 0x00, 0xF0};  // packed, unpacked
    // The file block starts at byte 20 and its sizes follow the 7 common bytes, so bytes 27 to 34
    // are replaced. Both sizes get the same value because a packed size above the unpacked one
    // would end the walk at this block.
    std::copy(std::begin(packed), std::end(packed), huge.begin() + 20 + 7);
    EXPECT_EQ(Carve(huge).size, 0);

    FileRARAnalyser analyser;
    qvtest::SetCarvedFileLimit(analyser, 1000000);  // walk limit 200,000,000
    // The block ends at 55 + 0xF0000000, about 4.03 billion, which is past the walk limit, so the
    // size comes out as the carved file limit.
    EXPECT_EQ(qvtest::CarveSample(analyser, huge).size, 1000000);
}

TEST(RarAnalyser, ReadFailureAfterTheArchiveHeaderGivesNoSize) {
    // The first file's data runs into the second block of the window (from
    // sector 128 on); reads there fail, the first block reads well.
    std::vector<std::uint8_t> bytes =
        RarBuilder().File({"one", std::string(70000, 'o')}).File({"two", "2"}).End().Bytes();
    // Zeros fill the image up to 300 whole sectors. They lie behind the end block and must not be
    // counted in the size.
    bytes.resize(300 * 512, 0);
    CMemoryStorageDevice device(bytes, 512);
    // The second file's header starts at byte 70055 (20 + 35 + 70000), in sector 136, so the walk
    // cannot go on without the part that fails.
    device.SetUnreadable(130, 10);
    FileRARAnalyser analyser;
    CRawFileInfo record;
    // Match comes first because it gives the record its type, which must still be 58 after Analyse
    // has failed.
    ASSERT_EQ(analyser.Match(bytes, &record), 1);
    EXPECT_EQ(analyser.Analyse(&record, &device), 0);
    EXPECT_EQ(record.GetSize(), 0);
    EXPECT_EQ(record.GetTypeId(), 58);
    // Readable, the same archive is sized.
    CMemoryStorageDevice whole(bytes, 512);
    // The same record is used again, so this also shows that a failed run does not keep a later
    // one from setting the size, here 70098.
    EXPECT_EQ(analyser.Analyse(&record, &whole), 1);
    EXPECT_EQ(record.GetSize(), static_cast<std::int64_t>(RarBuilder().File({"one", std::string(70000, 'o')}).File({"two", "2"}).End().Bytes().size()));
}

TEST(RarAnalyser, Rar5IsNotMatched) {
    // Differs from the RAR 4 marker in the seventh byte, 01 instead of 00, so a comparison of only
    // the first six would match it.
    const std::uint8_t rar5[] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00, 0, 0, 0, 0};
    FileRARAnalyser analyser;
    CRawFileInfo record;
    EXPECT_EQ(analyser.Match(rar5, &record), 0);
    EXPECT_EQ(record.GetTypeId(), 0);

    const std::filesystem::path sample = qvtest::SharedFixtures() / "exiftool-samples" / "ZIP.rar";
    // The checks on the bytes above need no fixture and have run by the time the test is skipped.
    if (!std::filesystem::exists(sample)) GTEST_SKIP() << "shared fixtures not found at " << sample;
    EXPECT_FALSE(Carve(qvtest::ReadFileBytes(sample)).matched);
}
