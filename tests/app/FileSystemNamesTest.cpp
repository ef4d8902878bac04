// The file-system names of scan labels and location tiles come from the
// descriptors, with the label's own spelling of the unrecognised file system.
#include "app/scan/ScanLabel.h"
#include "storage/collection/PartitionEntry.h"
#include "storage/volumes/FileSystemTypes.h"

#include <gtest/gtest.h>

namespace {

TEST(ScanFileSystemName, EveryTypeCodeAsTheLabelsAlwaysShowedIt) {
    struct Case {
        std::int32_t code;
        const char* name;
    };
    const Case cases[] = {{kFsFat12, "FAT12"}, {kFsFat16, "FAT16"}, {kFsFat32, "FAT32"}, {kFsNtfs, "NTFS"},
                          {kFsExt2, "EXT2"},   {kFsExt3, "EXT3"},   {kFsRaw, "RAW"},     {kFsExFat, "EXFAT"},
                          {kFsUnknown, "UNKONWN"}, {kFsUnallocated, "UNKNOWN"}, {-1, ""}, {10, ""}};
    for (const Case& c : cases) EXPECT_STREQ(ScanFileSystemName(c.code), c.name) << c.code;

    PartitionEntry entry;
    entry.label = "Data";
    entry.fileSystemType = kFsExFat;
    EXPECT_EQ(MakeScanLabel(entry), "Data (*:EXFAT)");
    entry.label = "Lost Partition-1";
    entry.fileSystemType = kFsUnallocated;
    EXPECT_EQ(MakeScanLabel(entry), "Lost Partition-1 (*:UNKNOWN)") << "a gap is no FAT12 volume";
}

}  // namespace
