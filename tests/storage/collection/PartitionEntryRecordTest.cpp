// The 1277-byte stored row: field positions, pointers stored as 0, texts cut
// at a character boundary, and a read back that gives the same row.
#include "storage/collection/PartitionEntryRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

namespace pr = partition_record;

// Checks the fixed-size stored form of a collected row from both sides. PutLE writes a number low
// byte first and PutText copies a text without its closing zero; with them the tests build
// expected bytes by hand or alter encoded ones. Rows then go through EncodePartitionEntry and
// DecodePartitionEntry, and the tests compare bytes, fields or both. What a row holds but the
// record does not, such as its mount path, has to come back empty.
void PutLE(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutText(std::vector<std::uint8_t>& b, std::size_t at, const std::string& s) { std::memcpy(&b[at], s.data(), s.size()); }

PartitionEntry SampleBasicRow() {
    PartitionEntry e;
    e.device = std::shared_ptr<IStorageDevice>();  // a row's device is never stored
    e.fileSystemType = FsType::kNtfs;
    e.label = "Daten";
    e.mountPath = "/media/daten";  // not stored
    e.usb = true;
    e.reserved = 0x01020304;
    e.extents.push_back({2048, 409600, nullptr});
    e.diskText = "ACME  Disk 3000  USB Device";
    return e;
}

TEST(PartitionEntryRecord, GoldenBytesOfABasicRow) {
    // Built by hand from the stored layout: kind 0 | device 0 | basic 0 |
    // NTFS 3 | letter 0 | label | reserved | USB 1 | extent 0 | zeros | text.
    std::vector<std::uint8_t> golden(1277, 0);
    PutLE(golden, 12, 3, 4);
    PutText(golden, 17, "Daten");
    PutLE(golden, 117, 0x01020304, 4);
    PutLE(golden, 121, 1, 4);
    PutLE(golden, 125, 2048, 8);
    PutLE(golden, 133, 409600, 8);
    // The extent table starts at 125 and has 32 places of 20 bytes, two 8-byte numbers and a
    // 4-byte disk: 125 + 640 = 765. The text's 512 bytes then end the record at 1277.
    PutText(golden, 765, "ACME  Disk 3000  USB Device");

    const auto bytes = EncodePartitionEntry(SampleBasicRow());
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), golden);
}

TEST(PartitionEntryRecord, ReadsBackEqual) {
    PartitionEntry dynamicRow;
    dynamicRow.dynamicVolume = true;
    dynamicRow.fileSystemType = FsType::kFat32;
    dynamicRow.label = "Spiegel é";
    // Fills every place, so no empty extent marks the end and reading has to stop at 32 by itself.
    // No first sector or count is 0, so none is taken for empty.
    for (int i = 0; i < 32; ++i) dynamicRow.extents.push_back({1000 * i + 1, 500 + i, nullptr});
    dynamicRow.diskText = "A  B  SCSI Disk Device\nC  D  SCSI Disk Device";

    PartitionEntry imageRow;
    imageRow.entryKind = 1;
    imageRow.fileSystemType = FsType::kExFat;
    imageRow.imageSetPath = "/home/user/Images/disk.qvi";

    for (const PartitionEntry& row : {SampleBasicRow(), dynamicRow, imageRow}) {
        const auto bytes = EncodePartitionEntry(row);
        const auto back = DecodePartitionEntry(bytes);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->entryKind, row.entryKind);
        EXPECT_EQ(back->dynamicVolume, row.dynamicVolume);
        EXPECT_EQ(back->fileSystemType, row.fileSystemType);
        EXPECT_EQ(back->label, row.label);
        EXPECT_EQ(back->reserved, row.reserved);
        EXPECT_EQ(back->usb, row.usb);
        ASSERT_EQ(back->extents.size(), row.extents.size());
        for (std::size_t i = 0; i < row.extents.size(); ++i) {
            EXPECT_EQ(back->extents[i].firstSector, row.extents[i].firstSector);
            EXPECT_EQ(back->extents[i].sectorCount, row.extents[i].sectorCount);
        }
        EXPECT_EQ(back->diskText, row.diskText);
        EXPECT_EQ(back->imageSetPath, row.imageSetPath);
        EXPECT_TRUE(back->mountPath.empty());
        // Encoding again compares the whole record, so it also covers bytes that the field checks
        // above do not look at.
        EXPECT_EQ(EncodePartitionEntry(*back), bytes);
    }
}

TEST(PartitionEntryRecord, ImageSetRowsKeepThePathAt280) {
    PartitionEntry row;
    row.entryKind = 2;
    row.extents.push_back({5, 6, nullptr});  // not used by such rows
    row.imageSetPath = "/x/set.hdr";
    const auto bytes = EncodePartitionEntry(row);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[pr::kImageSetPathOffset])), "/x/set.hdr");
    // The path at 280 lies inside the area that basic rows use for extents (125 to 764), so the
    // two cannot be stored together. The bytes ahead of the path must stay 0 although the row has
    // an extent.
    for (std::size_t i = pr::kExtentsOffset; i < pr::kImageSetPathOffset; ++i) EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_TRUE(DecodePartitionEntry(bytes)->extents.empty());
}

TEST(PartitionEntryRecord, LongTextsAreCutAtACharacterBoundary) {
    const std::string euro = "\xE2\x82\xAC";  // three bytes
    // 98 ASCII bytes then a three-byte character: it cannot end at byte 99.
    const std::string label = std::string(98, 'L') + euro;
    // Same case for the text: 511 bytes fit, 510 are taken, and the three-byte character does not
    // go in the one left.
    const std::string text = std::string(510, 'T') + euro;
    PartitionEntry row;
    row.label = label;
    row.diskText = text;
    const auto bytes = EncodePartitionEntry(row);
    const auto back = DecodePartitionEntry(bytes);
    EXPECT_EQ(back->label, std::string(98, 'L'));
    EXPECT_EQ(back->diskText, std::string(510, 'T'));
    EXPECT_EQ(bytes[pr::kLabelOffset + 98], 0);  // the field still ends with a zero
    EXPECT_EQ(bytes[pr::kSize - 2], 0);

    PartitionEntry image;
    image.entryKind = 1;
    image.imageSetPath = std::string(300, 'p');
    // One-byte letters can be cut anywhere, so the 300 fill the field's limit exactly.
    EXPECT_EQ(DecodePartitionEntry(EncodePartitionEntry(image))->imageSetPath.size(), PartitionEntry::kImageSetPathBytes);
}

TEST(PartitionEntryRecord, ReadingIgnoresStoredPointersAndStopsAtAnEmptyExtent) {
    const auto encoded = EncodePartitionEntry(SampleBasicRow());
    std::vector<std::uint8_t> bytes(encoded.begin(), encoded.end());
    PutLE(bytes, pr::kDeviceOffset, 0x12345678, 4);               // a pointer of another process
    PutLE(bytes, pr::kExtentsOffset + 16, 0x9ABCDEF0, 4);        // extent 0's disk
    PutLE(bytes, pr::kExtentsOffset + 2 * pr::kExtentSize, 7, 8);  // extent 2, after the empty extent 1
    PutLE(bytes, pr::kDriveLetterOffset, 'E', 1);
    const auto back = DecodePartitionEntry(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->device, nullptr);
    // Extent 1 is all zeros and ends the list, so the 7 written into extent 2 is not read.
    ASSERT_EQ(back->extents.size(), 1u);
    EXPECT_EQ(back->extents[0].disk, nullptr);
    // Written again, the pointers and the letter are 0 once more.
    EXPECT_EQ(EncodePartitionEntry(*back)[pr::kDeviceOffset], 0);
    EXPECT_EQ(EncodePartitionEntry(*back)[pr::kDriveLetterOffset], 0);

    // One byte short of 1277 is refused as a whole, not read in part.
    bytes.pop_back();
    EXPECT_FALSE(DecodePartitionEntry(bytes).has_value());
}

TEST(PartitionEntryRecord, AStoredFileSystemNumberOutsideTheCodesReadsAsUnknown) {
    const auto encoded = EncodePartitionEntry(SampleBasicRow());
    EXPECT_EQ(encoded[pr::kFileSystemOffset], 3) << "NTFS is stored as 3";
    for (const std::int64_t stored : {10, -1}) {
        std::vector<std::uint8_t> bytes(encoded.begin(), encoded.end());
        // Four bytes are written: 10 becomes 0A 00 00 00 and -1 becomes FF FF FF FF, so both a
        // number past the codes and a negative one are tried.
        PutLE(bytes, pr::kFileSystemOffset, static_cast<std::uint64_t>(stored), 4);
        const auto back = DecodePartitionEntry(bytes);
        ASSERT_TRUE(back.has_value()) << stored;
        EXPECT_EQ(back->fileSystemType, FsType::kUnknown) << stored;
    }
}

}  // namespace
