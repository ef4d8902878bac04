// Reading /proc/self/mountinfo: which mount point a device number gets.
#include "storage/collection/MountTable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

const char* kMountInfo =
    "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
    "40 22 8:17 / /media/user/USB\\040STICK rw,nosuid shared:20 - vfat /dev/sdb1 rw\n"
    "41 22 8:17 /photos /srv/photos rw shared:21 - vfat /dev/sdb1 rw\n"
    "42 22 8:18 /sub /mnt/only\\134part rw - ntfs3 /dev/sdb2 rw\n"
    "garbage line\n"
    "43 22 x:y / /mnt/bad rw - ext4 /dev/x rw\n"
    "44 22 8:3 / /mnt/first rw - ext4 /dev/sda3 rw\n"
    "45 44 8:3 / /mnt/second rw - ext4 /dev/sda3 rw";  // no final newline

TEST(MountTable, FindsTheMountOfADeviceNumber) {
    const MountTable table = MountTable::Parse(kMountInfo);
    struct Case {
        std::uint32_t major, minor;
        const char* path;
    };
    for (const auto& c : std::vector<Case>{
             {8, 2, "/"},
             {8, 17, "/media/user/USB STICK"},  // the whole file system, not the bind mount of one folder
             {8, 18, "/mnt/only\\part"},         // only a folder is mounted: that is still where it is
             {8, 3, "/mnt/second"},              // the later mount covers the earlier one
             {8, 4, ""},
         }) {
        SCOPED_TRACE(std::to_string(c.major) + ":" + std::to_string(c.minor));
        EXPECT_EQ(table.FindMountPath(c.major, c.minor), c.path);
    }
    EXPECT_EQ(table.mounts().size(), 6u);  // the two malformed lines are skipped
}

TEST(MountTable, KeepsTypeSourceAndOptionsAfterTheSeparator) {
    const MountTable table = MountTable::Parse(kMountInfo);
    const MountPoint& stick = table.mounts()[1];
    EXPECT_EQ(stick.fsType, "vfat");
    EXPECT_EQ(stick.source, "/dev/sdb1");
    EXPECT_EQ(stick.options, "rw,nosuid");
    // No optional fields before the separator.
    const MountPoint& part = table.mounts()[3];
    EXPECT_EQ(part.fsType, "ntfs3");
    EXPECT_EQ(part.source, "/dev/sdb2");
    // A line cut before the separator keeps the type and source empty.
    const MountTable cut = MountTable::Parse("50 1 0:5 / /x rw shared:3");
    ASSERT_EQ(cut.mounts().size(), 1u);
    EXPECT_TRUE(cut.mounts()[0].fsType.empty());
    EXPECT_TRUE(cut.mounts()[0].source.empty());
}

TEST(MountTable, ReadsFromAProcfsRoot) {
    const auto root = std::filesystem::temp_directory_path() / ("qv-mountinfo-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "self");
    std::ofstream(root / "self" / "mountinfo") << kMountInfo;
    EXPECT_EQ(MountTable::Read(root).FindMountPath(8, 17), "/media/user/USB STICK");
    EXPECT_TRUE(MountTable::Read(root / "absent").mounts().empty());
    std::filesystem::remove_all(root);
}

}  // namespace
