// The collection on the system's own path, over a fake sysfs, udev, /dev and
// procfs tree: disks from the catalogue, partition numbers from sysfs, mount
// paths from mountinfo by major:minor, the whole-disk number for a medium
// without partition table, and the USB flag from udev.
#include "platform/os/BlockDeviceCatalogue.h"
#include "platform/os/BlockDeviceRoots.h"
#include "storage/collection/PartitionCollection.h"
#include "storage/collection/PhysicalDiskCollection.h"
#include "tests/support/ScopedEnv.h"
#include "tests/storage/partitions/FileStorageDevice.h"
#include "tests/storage/partitions/SparseTestDisk.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

void Put(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text << "\n";
}

// Writes the sectors a SparseTestDisk was given into an image file of its size.
void WriteImage(const fs::path& file, testdisk::SparseTestDisk& disk, std::initializer_list<std::int64_t> sectors) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).close();
    fs::resize_file(file, static_cast<std::uint64_t>(disk.GetSectorCount()) * 512);
    for (std::int64_t s : sectors) fixture::PatchFile(file, static_cast<std::uint64_t>(s) * 512, disk.Sector(s).data(), 512);
}

TEST(SystemTreeCollection, MountPathsAndUsbFromTheSystemsTree) {
    qvtest::TempDir scratch;
    ASSERT_FALSE(scratch.path().empty());
    platform::BlockDeviceRoots roots;
    roots.sysfs = scratch.path() / "sys";
    roots.procfs = scratch.path() / "proc";
    roots.udev = scratch.path() / "udev";
    roots.dev = scratch.path() / "dev";

    // sda: two partitions the kernel knows as sda1 (8:1) and sda2 (8:2).
    testdisk::SparseTestDisk sda(16384);
    sda.SetEntry(0, 0, 0x83, 2048, 4096);
    sda.SetEntry(0, 1, 0x83, 8192, 4096);
    WriteImage(roots.dev / "sda", sda, {0});
    Put(roots.sysfs / "block/sda/dev", "8:0");
    for (const auto& [name, number, start] : {std::tuple{"sda1", "1", "2048"}, std::tuple{"sda2", "2", "8192"}}) {
        Put(roots.sysfs / "block/sda" / name / "partition", number);
        Put(roots.sysfs / "block/sda" / name / "start", start);
        Put(roots.sysfs / "block/sda" / name / "size", "4096");
        Put(roots.sysfs / "block/sda" / name / "dev", std::string("8:") + number);
    }
    // sdb: a USB stick formatted without partition table, mounted as a whole.
    testdisk::SparseTestDisk sdb(4096);
    sdb.PutTestVolume(0, FsType::kFat32, 4000, "STICK");
    WriteImage(roots.dev / "sdb", sdb, {0});
    Put(roots.sysfs / "block/sdb/dev", "8:16");
    Put(roots.udev / "data/b8:16", "E:ID_BUS=usb");

    Put(roots.procfs / "self/mountinfo",
        "22 1 8:1 / /mnt/one rw - ext4 /dev/sda1 rw\n"
        "23 1 8:16 / /media/stick rw - vfat /dev/sdb rw");

    qvtest::ScopedEnv noImages(platform::kDiskImagesVariable, std::nullopt);
    platform::SetBlockDeviceRootsForTests(roots);
    ScopedVolumeAnalyzer analyzer(FsType::kFat32, &testdisk::TestVolumeAnalyzer::Make);

    PhysicalDiskOptions diskOptions;
    diskOptions.reportInventory = [](const void*, int) {};
    const DiskList disks = CCollectAllPhysicalDisk::CollectAllPhysicalDisk(diskOptions);
    std::vector<PartitionEntry> rows;
    CCollectAllBasicPartitionandDynamicVolume::CollectAllBasicPartitionandDynamicVolume(disks, rows);
    platform::SetBlockDeviceRootsForTests(platform::BlockDeviceRoots{});

    ASSERT_EQ(disks.size(), 2u);
    struct Expected {
        std::int64_t first;
        const char* mountPath;
        bool usb;
        const char* label;
    };
    const std::vector<Expected> expected = {
        {0, "/media/stick", true, "STICK"}, {2048, "/mnt/one", false, ""}, {8192, "", false, ""}};
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(rows[i].extents.size(), 1u);
        EXPECT_EQ(rows[i].extents[0].firstSector, expected[i].first);
        EXPECT_EQ(rows[i].mountPath, expected[i].mountPath);
        EXPECT_EQ(rows[i].usb, expected[i].usb);
        EXPECT_EQ(rows[i].label, expected[i].label);
    }
}

}  // namespace
