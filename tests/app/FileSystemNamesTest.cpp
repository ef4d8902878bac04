// The file-system names of scan labels and location tiles come from the
// descriptors, with the label's own spelling of the unrecognised file system.
#include "app/scan/ScanLabel.h"
#include "storage/collection/PartitionEntry.h"
#include "storage/volumes/FileSystemTypes.h"

#include <gtest/gtest.h>

namespace {

TEST(ScanFileSystemName, EveryTypeCodeAsTheLabelsAlwaysShowedIt) {
    struct Case {
        FileSystemTypeCode code;
        const char* name;
    };
    const Case cases[] = {{FsType::kFat12, "FAT12"}, {FsType::kFat16, "FAT16"}, {FsType::kFat32, "FAT32"}, {FsType::kNtfs, "NTFS"},
                          {FsType::kExt2, "EXT2"},   {FsType::kExt3, "EXT3"},   {FsType::kRaw, "RAW"},     {FsType::kExFat, "EXFAT"},
                          {FsType::kUnknown, "UNKONWN"}, {FsType::kUnallocated, "UNKNOWN"}};
    for (const Case& c : cases) EXPECT_EQ(ScanFileSystemName(c.code), c.name) << ToStoredCode(c.code);

    PartitionEntry entry;
    entry.label = "Data";
    entry.fileSystemType = FsType::kExFat;
    EXPECT_EQ(MakeScanLabel(entry), "Data (*:EXFAT)");
    entry.label = "Lost Partition-1";
    entry.fileSystemType = FsType::kUnallocated;
    EXPECT_EQ(MakeScanLabel(entry), "Lost Partition-1 (*:UNKNOWN)") << "a gap is no FAT12 volume";
}

}  // namespace
