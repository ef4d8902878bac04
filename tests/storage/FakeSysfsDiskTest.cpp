// The disk catalogue, descriptor texts, bus type and partition layout read
// from a fake sysfs and udev tree.
#include "platform/os/BlockDeviceCatalogue.h"
#include "platform/os/BlockDeviceLayout.h"
#include "storage/CDiskDevice.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/storage/StampedImage.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

// Builds a small sysfs, udev and device folder tree in a temporary directory and checks what the
// disk catalogue and CDiskDevice report from it. SetUp writes the files of each Disks() entry
// through Add, adds block devices that must stay out of the list, and then points the platform
// code at the tree until TearDown. Two of the tests open disks by their position in the sorted
// list, so a disk added to Disks() can shift those positions and needs a place in the expected
// tables too. Put ends each text with a newline, which the expected values do not have.
void Put(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text << "\n";
}

struct FakeDisk {
    std::string name;
    // Also names the udev record: "8:0" is looked up as udev/data/b8:0.
    std::string dev;          // "8:0"
    std::string devicePath;   // sysfs folder the device link points to, below <sysfs>/devices; empty: no link
    std::map<std::string, std::string> deviceFiles;
    std::vector<std::string> udev;  // E: lines
    std::string backingFile;        // loop devices
};

struct Expected {
    std::string name;
    int busType;
    const char* vendor;
    const char* product;
    const char* revision;
    const char* serial;
    const char* busName;
};

class FakeSysfs : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here ends SetUp; with an empty path the roots below would be relative
        // and the tree would land in the working directory.
        ASSERT_FALSE(m_dir.path().empty());
        m_roots.sysfs = m_dir.path() / "sys";
        m_roots.procfs = m_dir.path() / "proc";
        m_roots.udev = m_dir.path() / "udev";
        m_roots.dev = m_dir.path() / "dev";
        for (const auto& d : Disks()) Add(d);
        // Block devices that are not whole disks the program reads.
        for (const char* other : {"sr0", "ram0", "zram0", "dm-0", "md127", "fd0", "nvme0c0n1", "mmcblk0boot0"})
            Put(m_roots.sysfs / "block" / other / "dev", "1:1");
        // No dev and no backing_file are written for it, and the catalogue test expects loop1 to
        // be absent.
        Put(m_roots.sysfs / "block" / "loop1" / "loop" / "offset", "0");  // a loop device with no file behind it
        // Partitions of the SATA disk, listed out of order.
        for (const auto& [part, n, start, size] :
             {std::tuple{"sda2", "2", "1026048", "2048"}, std::tuple{"sda10", "10", "4096", "8"},
              std::tuple{"sda1", "1", "2048", "1024000"}}) {
            const auto dir = m_roots.sysfs / "block" / "sda" / part;
            Put(dir / "partition", n);
            Put(dir / "start", start);
            Put(dir / "size", size);
            Put(dir / "dev", std::string("8:") + n);
        }
        // CDiskDevice and ListDisks() are given no roots by the tests, so they reach the tree
        // through this setting.
        platform::SetBlockDeviceRootsForTests(m_roots);
    }
    // The setting outlives the fixture, so the default roots go back before the temporary tree is
    // gone.
    void TearDown() override { platform::SetBlockDeviceRootsForTests(platform::BlockDeviceRoots{}); }

    static std::vector<FakeDisk> Disks() {
        return {
            {"sda", "8:0", "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0",
             {{"vendor", "ATA     "}, {"model", "Samsung SSD 860 EVO 500GB"}, {"rev", "4B6Q"}},
             {"E:ID_BUS=ata", "E:ID_ATA_SATA=1", "E:ID_SERIAL_SHORT=S3Z1NB0K123456X"}, ""},
            {"sdb", "8:16", "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0",
             {{"vendor", "SanDisk "}, {"model", "Ultra Fit       "}, {"rev", "1.00"}},
             {"E:ID_BUS=usb", "E:ID_SERIAL_SHORT=4C530001230512345678"}, ""},
            // A USB disk udev has no record of: the device path tells.
            {"sdc", "8:32", "pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/host7/target7:0:0/7:0:0:0",
             {{"vendor", "Generic-"}, {"model", "SD/MMC CRW"}, {"rev", "1.00"}}, {}, ""},
            {"nvme0n1", "259:0", "pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0",
             {{"model", "WDC PC SN730 SDBQNTY-512G-1001          "},
              {"firmware_rev", "11170101"},
              {"serial", "20123X800123        "}},
             {"E:ID_MODEL=WDC PC SN730"}, ""},
            {"loop0", "7:0", "", {}, {}, "/home/user/disk images/stick.img"},
            // A virtio disk's vendor file holds a PCI number, not a text.
            {"vda", "252:0", "pci0000:00/0000:00:04.0/virtio1", {{"vendor", "0x1af4"}, {"device", "0x0002"}},
             {"E:ID_SERIAL_SHORT=QM00001"}, ""},
        };
    }

    void Add(const FakeDisk& d) {
        const auto dir = m_roots.sysfs / "block" / d.name;
        // Comes first because it also creates the disk's folder, which must exist before the
        // device link can be made in it.
        Put(dir / "dev", d.dev);
        if (!d.devicePath.empty()) {
            const auto target = m_roots.sysfs / "devices" / d.devicePath;
            fs::create_directories(target);
            for (const auto& [file, text] : d.deviceFiles) Put(target / file, text);
            fs::create_directory_symlink(target, dir / "device");
        }
        if (!d.backingFile.empty()) Put(dir / "loop" / "backing_file", d.backingFile);
        if (!d.udev.empty()) {
            // A line of another kind leads the record, so the properties have to be picked out by
            // their E: prefix.
            std::string data = "S:disk/by-id/whatever\n";
            for (const auto& line : d.udev) data += line + "\n";
            Put(m_roots.udev / "data" / ("b" + d.dev), data);
        }
        // The device node: an image file, so the disk also opens.
        fs::create_directories(m_roots.dev);
        qvtest::WriteFileBytes(m_roots.dev / d.name, storage_test::StampedBytes(64));
    }

    qvtest::TempDir m_dir;
    platform::BlockDeviceRoots m_roots;
    // Keeps a disk image setting in the caller's environment from adding entries, which would
    // break the expected names and indexes.
    qvtest::ScopedEnv m_noImages{platform::kDiskImagesVariable, std::nullopt};
};

TEST_F(FakeSysfs, CatalogueListsWholeDisksInNaturalOrder) {
    std::vector<std::string> names;
    for (const auto& e : platform::ListSystemDisks(m_roots)) {
        EXPECT_EQ(e.index, static_cast<int>(names.size()));
        EXPECT_EQ(e.devicePath, m_roots.dev / e.name);
        EXPECT_FALSE(e.isImage);
        names.push_back(e.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"loop0", "nvme0n1", "sda", "sdb", "sdc", "vda"}));
}

TEST_F(FakeSysfs, DescriptorTextsBusTypeAndUsbFlag) {
    // A run of trailing spaces shrinks to one: "ATA" with five spaces is expected as "ATA" with
    // one. The NVMe product is the longer sysfs model, not udev's ID_MODEL, and its serial comes
    // from the device folder, while sda, sdb and vda get theirs from udev.
    const Expected expected[] = {
        {"loop0", 15, "", "stick.img", "", "", ""},
        {"nvme0n1", 17, "", "WDC PC SN730 SDBQNTY-512G-1001 ", "11170101", "20123X800123 ", ""},
        {"sda", 11, "ATA ", "Samsung SSD 860 EVO 500GB", "4B6Q", "S3Z1NB0K123456X", ""},
        {"sdb", 7, "SanDisk ", "Ultra Fit ", "1.00", "4C530001230512345678", "USB Device"},
        {"sdc", 7, "Generic-", "SD/MMC CRW", "1.00", "", "USB Device"},
        {"vda", 14, "", "", "", "QM00001", ""},
    };
    const auto disks = platform::ListDisks();
    // Fatal, since the loop indexes expected by the disk's position.
    ASSERT_EQ(disks.size(), std::size(expected));
    for (std::size_t i = 0; i < disks.size(); ++i) {
        const auto& e = expected[i];
        SCOPED_TRACE(e.name);
        ASSERT_EQ(disks[i].name, e.name);
        CDiskDevice disk(static_cast<int>(i));
        EXPECT_TRUE(disk.IsOpen());
        DiskDescriptorInfo info;
        ASSERT_EQ(disk.QueryDeviceDescriptor(&info), 1);
        EXPECT_EQ(info.busType, e.busType);
        EXPECT_STREQ(info.vendor, e.vendor);
        EXPECT_STREQ(info.product, e.product);
        EXPECT_STREQ(info.revision, e.revision);
        EXPECT_STREQ(info.serial, e.serial);
        EXPECT_STREQ(info.busName, e.busName);
        EXPECT_EQ(info.IsUsb(), e.busType == 7);
    }
    DiskDescriptorInfo none;
    // A value no row uses, so the zero checked below shows that the failed query for an index one
    // past the end resets the caller's struct.
    none.busType = 99;
    EXPECT_EQ(CDiskDevice(static_cast<int>(disks.size())).QueryDeviceDescriptor(&none), 0);
    EXPECT_EQ(none.busType, 0);
}

TEST_F(FakeSysfs, DriveLayoutComesFromTheDisksPartitionFolders) {
    // Position 2 in the sorted list, after loop0 and nvme0n1.
    CDiskDevice sda(2);
    ASSERT_TRUE(sda.IsOpen());
    std::vector<platform::BlockPartitionSlice> layout;
    ASSERT_EQ(sda.GetDriveLayout(&layout), 1);
    ASSERT_EQ(layout.size(), 3u);
    // Order by number differs from the other likely orders: by name it would be 1, 10, 2, and by
    // start sector also 1, 10, 2, because sda10 starts at 4096, inside sda1's range of 2048 to
    // 1026048.
    const std::uint32_t numbers[] = {1, 2, 10};
    const std::uint64_t starts[] = {2048, 1026048, 4096};
    const std::uint64_t sizes[] = {1024000, 2048, 8};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(layout[i].number, numbers[i]);
        EXPECT_EQ(layout[i].start512, starts[i]);
        EXPECT_EQ(layout[i].size512, sizes[i]);
        EXPECT_EQ(layout[i].name, "sda" + std::to_string(numbers[i]));
        EXPECT_EQ(layout[i].major, 8u);
        EXPECT_EQ(layout[i].minor, numbers[i]);
    }
    CDiskDevice loop(0);
    // The vector still holds sda's three slices, so finding it empty shows that the call clears
    // old content; a disk without partitions still counts as success.
    ASSERT_EQ(loop.GetDriveLayout(&layout), 1);
    EXPECT_TRUE(layout.empty());
}

}  // namespace
