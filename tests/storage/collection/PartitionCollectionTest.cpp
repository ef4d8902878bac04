// The whole collection over fake disks: disks that open, their inventory,
// basic partitions with mount paths, USB flags and disk texts, dynamic
// volumes, and the final order.
#include "platform/os/DebugOutput.h"
#include "storage/CDiskDevice.h"
#include "storage/collection/DiskInventory.h"
#include "storage/collection/DiskText.h"
#include "storage/collection/PartitionCollection.h"
#include "storage/collection/PhysicalDiskCollection.h"
#include "tests/storage/collection/FakeDiskSet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using collection_test::Descriptor;
using testdisk::SparseTestDisk;
namespace fs = std::filesystem;

// Runs disk opening and partition collection end to end over four made-up disk slots and checks
// the rows, the inventory and the texts that come out. The fixture writes partition tables and
// volumes into memory disks and a mount table into a temporary folder; OpenDisks turns the slots
// into a disk list, and the collector turns that list and m_options into rows. The device number
// 8:minor in a slice is what ties a partition to its mount line, so slices, table entries and
// mount lines have to agree.
platform::BlockPartitionSlice Slice(std::uint32_t number, std::uint64_t start512, std::uint32_t minor) {
    platform::BlockPartitionSlice s;
    s.number = number;
    s.start512 = start512;
    s.major = 8;
    s.minor = minor;
    return s;
}

class PartitionCollection : public ::testing::Test {
protected:
    void SetUp() override {
        // Disk 0: an SATA disk seen as SCSI, two primaries and a logical drive.
        auto sata = std::make_shared<SparseTestDisk>(1000000);
        sata->SetEntry(0, 0, 0x07, 2048, 100000, 0x80);
        sata->SetEntry(0, 1, 0x83, 200000, 50000);
        sata->SetEntry(0, 2, 0x0F, 300000, 10000);
        // The logical drive's own table sits in sector 300000, where the extended entry points,
        // and its start counts from there: 300000 + 63 = 300063, the sector used for the volume
        // and for slice 5.
        sata->SetEntry(300000, 0, 0x0B, 63, 1000);
        // The volume is one sector shorter than its table entry of 100000. The expected row has
        // 99999, so the count comes from the volume found, not from the entry.
        sata->PutTestVolume(2048, FsType::kNtfs, 99999, "System");
        sata->PutTestVolume(300063, FsType::kFat32, 1000, "Logical");
        // Minors 1 and 5 have lines in the mount table below; minor 2 has none, which leaves the
        // 0x83 partition without a mount path.
        m_disks.disks.push_back({sata, Descriptor(platform::kBusScsi, "ATA", "A product name long enough to be cut"),
                                 {Slice(1, 2048, 1), Slice(2, 200000, 2), Slice(5, 300063, 5)}});
        // Disk 1: a USB stick formatted without a partition table.
        auto stick = std::make_shared<SparseTestDisk>(8000);
        stick->PutTestVolume(0, FsType::kFat32, 5000, "STICK");
        // With no slices to give a device number, the stick gets its mount path through
        // wholeDiskNumber, which answers 8:16 for index 1.
        m_disks.disks.push_back({stick, Descriptor(platform::kBusUsb, "(Standard disk drives)", "Flash"), {}});
        // Disk 2 does not open; disk 3 is a dynamic disk.
        m_disks.disks.push_back({nullptr, std::nullopt, {}});
        auto dynamicDisk = std::make_shared<SparseTestDisk>(50000);
        dynamicDisk->SetEntry(0, 0, 0x42, 63, 40000);
        m_disks.disks.push_back({dynamicDisk, Descriptor(platform::kBusScsi, "VEND", "Dyn"), {}});

        m_procfs = fs::temp_directory_path() / ("qv-collect-" + std::to_string(::getpid()));
        fs::create_directories(m_procfs / "self");
        std::ofstream(m_procfs / "self" / "mountinfo") << "22 1 8:1 / /mnt/win rw - ntfs3 /dev/sda1 rw\n"
                                                          "23 1 8:5 / /media/logical rw - vfat /dev/sda5 rw\n"
                                                          "24 1 8:16 / /media/stick rw - vfat /dev/sdb rw\n";
        m_options.procfs = m_procfs;
        m_options.wholeDiskNumber = [](int index) -> std::optional<DeviceNumber> {
            if (index == 1) return DeviceNumber{8, 16};
            return std::nullopt;
        };
    }
    void TearDown() override { fs::remove_all(m_procfs); }

    DiskList OpenDisks(int* reported = nullptr, std::vector<std::uint8_t>* records = nullptr) {
        PhysicalDiskOptions options;
        options.provider = &m_disks;
        options.reportInventory = [&](const void* data, int count) {
            if (reported) *reported = count;
            // Copies all 32 records whatever count says, so a test can check that the unused ones
            // are zero. The callback must therefore be given a full table.
            if (records) records->assign(static_cast<const std::uint8_t*>(data),
                                          static_cast<const std::uint8_t*>(data) + 32 * disk_inventory::kRecordSize);
        };
        return CCollectAllPhysicalDisk::CollectAllPhysicalDisk(options);
    }

    ScopedVolumeAnalyzer m_analyzer{FsType::kFat32, &testdisk::TestVolumeAnalyzer::Make};
    collection_test::FakeDiskSet m_disks;
    fs::path m_procfs;
    PartitionCollectionOptions m_options;
};

TEST_F(PartitionCollection, BasicRowsInOrder) {
    std::vector<std::string> traces;
    platform::SetDebugOutputSink([&](std::string_view t) { traces.emplace_back(t); });
    const DiskList disks = OpenDisks();
    // Four slots, three disks: slot 2 has no content and drops out, so the dynamic disk is
    // disks[2].
    ASSERT_EQ(disks.size(), 3u);
    std::vector<PartitionEntry> rows;
    CCollectAllBasicPartitionandDynamicVolume::CollectAllBasicPartitionandDynamicVolume(disks, rows, m_options);
    // The sink writes to the local traces, so it is taken away once both collectors have run.
    platform::SetDebugOutputSink({});

    // Vendor and gap take 5 bytes, the product 36 and the next gap 2, which leaves 6 of the 49 for
    // the bus text.
    const std::string sataText = "ATA  A product name long enough to be cut  SCSI D";  // 49 bytes
    struct Expected {
        const char* label;
        FileSystemTypeCode type;
        const char* mountPath;
        std::int64_t first, count;
        int disk;
        bool usb;
        std::string text;
    };
    // Mounted rows come first, in order of mount path, and the unmounted one last. The dynamic
    // disk gives no basic row, and the stick's row has the 5000 sectors of its volume, not the
    // 8000 of the disk.
    const std::vector<Expected> expected = {
        {"Logical", FsType::kFat32, "/media/logical", 300063, 1000, 0, false, sataText},
        {"STICK", FsType::kFat32, "/media/stick", 0, 5000, 1, true, "Flash  USB Device"},
        {"System", FsType::kNtfs, "/mnt/win", 2048, 99999, 0, false, sataText},
        {"", FsType::kUnknown, "", 200000, 50000, 0, false, sataText},
    };
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& r = rows[i];
        const auto& e = expected[i];
        EXPECT_EQ(r.entryKind, 0);
        EXPECT_FALSE(r.dynamicVolume);
        EXPECT_EQ(r.label, e.label);
        EXPECT_EQ(r.fileSystemType, e.type);
        EXPECT_EQ(r.mountPath, e.mountPath);
        EXPECT_EQ(r.usb, e.usb);
        EXPECT_EQ(r.diskText, e.text);
        ASSERT_EQ(r.extents.size(), 1u);
        EXPECT_EQ(r.extents[0].firstSector, e.first);
        EXPECT_EQ(r.extents[0].sectorCount, e.count);
        EXPECT_EQ(r.extents[0].disk, disks[static_cast<std::size_t>(e.disk)]);
        ASSERT_NE(r.device, nullptr);
        EXPECT_EQ(r.device->GetSectorCount(), e.count);
    }
    const auto traced = [&](const std::string& name) {
        for (const auto& t : traces)
            if (t.rfind(name + " dwElapsedTime ", 0) == 0) return true;
        return false;
    };
    EXPECT_TRUE(traced("CCollectAllBasicPartitionandDynamicVolume::CollectAllBasicPartitionandDynamicVolume"));
    EXPECT_TRUE(traced("CCollectAllBasicPartitionandDynamicVolume::sort"));
}

TEST_F(PartitionCollection, InventoryOfTheDisksThatOpened) {
    int reported = -1;
    std::vector<std::uint8_t> records;
    const DiskList disks = OpenDisks(&reported, &records);
    ASSERT_EQ(reported, 3);
    // Records follow the opened disks without gaps: the third is disk 3.
    const std::vector<std::pair<std::u16string, std::int64_t>> expected = {
        {u"A product name long enough to be cut", 1000000}, {u"Flash", 8000}, {u"Dyn", 50000}};
    const std::vector<int> buses = {platform::kBusScsi, platform::kBusUsb, platform::kBusScsi};
    for (std::size_t i = 0; i < 32; ++i) {
        const std::uint8_t* rec = records.data() + i * disk_inventory::kRecordSize;
        // Records past the opened disks must be zero throughout, so no leftover bytes pass for a
        // disk.
        if (i >= expected.size()) {
            EXPECT_TRUE(std::all_of(rec, rec + disk_inventory::kRecordSize, [](std::uint8_t b) { return b == 0; }));
            continue;
        }
        std::u16string product;
        // Joins two bytes, low one first, into each UTF-16 unit and stops at the zero unit, so the
        // name must be terminated inside the record.
        for (std::size_t u = 0; rec[2 * u] | rec[2 * u + 1]; ++u) product += char16_t(rec[2 * u] | rec[2 * u + 1] << 8);
        EXPECT_EQ(product, expected[i].first);
        std::int64_t count = 0;
        std::memcpy(&count, rec + disk_inventory::kSectorCountOffset, 8);
        EXPECT_EQ(count, expected[i].second);
        EXPECT_EQ(rec[disk_inventory::kBytesPerSectorOffset] | rec[disk_inventory::kBytesPerSectorOffset + 1] << 8, 512);
        EXPECT_EQ(rec[disk_inventory::kBusTypeOffset], buses[i]);
        EXPECT_TRUE(std::all_of(rec + 512, rec + 520, [](std::uint8_t b) { return b == 0; }));
    }
}

// An empty list is not reported as a count of 0: the callback must not run at all. Mount lines
// alone give no rows either.
TEST_F(PartitionCollection, NoDiskNoRowsNoReport) {
    collection_test::FakeDiskSet none;
    bool reported = false;
    PhysicalDiskOptions options;
    options.provider = &none;
    options.reportInventory = [&](const void*, int) { reported = true; };
    const DiskList disks = CCollectAllPhysicalDisk::CollectAllPhysicalDisk(options);
    EXPECT_TRUE(disks.empty());
    EXPECT_FALSE(reported);
    std::vector<PartitionEntry> rows;
    CCollectAllBasicPartitionandDynamicVolume::CollectAllBasicPartitionandDynamicVolume(disks, rows, m_options);
    EXPECT_TRUE(rows.empty());
}

// A dynamic-volume source standing in for the LDM reader.
class FixedVolumes : public IDynamicVolumeSource {
public:
    std::vector<DynamicVolumeInfo> volumes;
    // Returns a copy and ignores the disks, so a test decides alone what volumes the collector
    // sees.
    std::vector<DynamicVolumeInfo> CollectDynamicVolumes(const DiskList&) override { return volumes; }
};

TEST_F(PartitionCollection, DynamicVolumeRows) {
    const DiskList disks = OpenDisks();
    ASSERT_EQ(disks.size(), 3u);
    const auto& sata = disks[0];
    const auto& stick = disks[1];  // on USB, yet a dynamic row never carries the flag
    FixedVolumes source;
    DynamicVolumeInfo mirror;
    mirror.device = std::make_shared<SparseTestDisk>(4000);
    mirror.fileSystemType = FsType::kNtfs;
    mirror.label = "Mirror";
    // The member without a disk is left out of both the extents and the text, so three members
    // give two extents.
    mirror.members = {{100, 4000, sata}, {7, 4000, nullptr}, {200, 4000, stick}};
    DynamicVolumeInfo missing;  // no device: no row
    missing.members = {{1, 2, sata}};
    DynamicVolumeInfo wide;
    wide.device = std::make_shared<SparseTestDisk>(10);
    wide.mountPath = "/mnt/wide";
    // All 40 members lie on the same disk, so the cut at 32 shows in the extents' first sectors, 0
    // to 31.
    for (int i = 0; i < 40; ++i) wide.members.push_back({i, 1, stick});
    source.volumes = {mirror, missing, wide};
    // Only the address is kept, so source has to live until the collector returns.
    m_options.dynamicVolumes = &source;

    std::vector<PartitionEntry> rows;
    CCollectAllBasicPartitionandDynamicVolume::CollectAllBasicPartitionandDynamicVolume(disks, rows, m_options);
    ASSERT_EQ(rows.size(), 6u);
    // Mounted first ("/mnt/wide" after "/media/..." and before "/mnt/win"),
    // then the unmounted basic row, then the mirror.
    const PartitionEntry& w = rows[2];
    const PartitionEntry& m = rows[5];
    EXPECT_EQ(w.mountPath, "/mnt/wide");
    EXPECT_EQ(rows[3].mountPath, "/mnt/win");
    EXPECT_EQ(m.label, "Mirror");

    EXPECT_TRUE(m.dynamicVolume);
    EXPECT_FALSE(m.usb);
    EXPECT_EQ(m.fileSystemType, FsType::kNtfs);
    ASSERT_EQ(m.extents.size(), 2u);
    EXPECT_EQ(m.extents[0].firstSector, 100);
    EXPECT_EQ(m.extents[0].disk, sata);
    EXPECT_EQ(m.extents[1].firstSector, 200);
    EXPECT_EQ(m.extents[1].disk, stick);
    EXPECT_EQ(m.diskText, DescribeDisk(*sata) + "\n" + DescribeDisk(*stick));

    // More members than extents: the first 32 are kept; the text stops at 511 bytes.
    EXPECT_EQ(w.extents.size(), 32u);
    EXPECT_EQ(w.extents[31].firstSector, 31);
    // One line of 17 bytes per kept member and a newline between them would be 32 * 17 + 31 = 575
    // bytes, so the limit does cut here. Repeated disks are not merged, as the next check shows.
    EXPECT_LE(w.diskText.size(), 511u);
    EXPECT_EQ(w.diskText.rfind("Flash  USB Device\nFlash", 0), 0u);
}

TEST(DiskText, VendorProductBus) {
    struct Case {
        const char* vendor;
        const char* product;
        int bus;
        const char* expected;
    };
    // An empty vendor and the placeholder in brackets both leave out the vendor together with its
    // gap, so the text starts with the product.
    for (const auto& c : std::vector<Case>{{"WDC", "WD10EZEX", platform::kBusAta, "WDC  WD10EZEX  ATA Bus"},
                                           {"", "Flash", platform::kBusUsb, "Flash  USB Device"},
                                           {"(Standard disk drives)", "Flash", platform::kBusUsb, "Flash  USB Device"}}) {
        DiskDescriptorInfo d;
        FillDiskDescriptorInfo(Descriptor(c.bus, c.vendor, c.product), d);
        EXPECT_EQ(FormatDiskDescription(d), c.expected);
    }
}

}  // namespace
