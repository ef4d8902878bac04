// The LDM database of hand-built dynamic disks: where the PRIVHEAD is found,
// how much of the configuration area is read, and the volumes assembled from
// a disk group whose disks all carry the same database.
#include "storage/CDiskDevice.h"
#include "storage/CMemoryStorageDevice.h"
#include "storage/ldm/CLdmDatabase.h"
#include "storage/ldm/LdmPrivHead.h"
#include "storage/ldm/LdmVblk.h"
#include "tests/storage/collection/FakeDiskSet.h"
#include "tests/storage/ldm/LdmImageBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using namespace ldm_test;

// Folds the result into one string, so a test can compare a disk without a PRIVHEAD in the same
// way as one with it.
std::string PrivHeadId(testdisk::SparseTestDisk& disk) {
    LdmPrivHead head;
    return FindPrivHead(disk, head) ? head.diskId : "none";
}

void PutGptName(testdisk::SparseTestDisk& disk, std::int64_t entryByte, const std::string& name) {
    // A GPT entry keeps its name at byte 56 as UTF-16LE. Only the low byte of each unit is
    // written, so the name must be ASCII and the high bytes must already be zero.
    for (std::size_t i = 0; i < name.size(); ++i) disk.Put(entryByte + 56 + 2 * static_cast<std::int64_t>(i), &name[i], 1);
}

TEST(LdmPrivHead, TheLastSectorWinsThenSector6Then2081ThenTheGpt) {
    LdmDisk both("from-last");
    // The disk now has two PRIVHEADs with different ids, so the id returned tells which place was
    // preferred.
    both.PutPrivHead(6, "from-6", "G");
    EXPECT_EQ(PrivHeadId(*both.disk), "from-last");

    const struct {
        std::int64_t sector;
        const char* id;
    } places[] = {{6, "at-6"}, {2081, "at-2081"}};
    for (const auto& p : places) {
        // A fresh disk for each place, with nothing in its last sector that would be taken first.
        testdisk::SparseTestDisk disk(8192);
        disk.Put(p.sector * 512, "PRIVHEAD", 8);
        // The disk id is text at byte 48 of the PRIVHEAD; the extra byte is its terminating zero.
        disk.Put(p.sector * 512 + 48, p.id, std::strlen(p.id) + 1);
        EXPECT_EQ(PrivHeadId(disk), p.id);
    }
}

TEST(LdmPrivHead, AGptDiskHasItAtTheEndOfItsMetadataPartition) {
    const struct {
        const char* what;
        std::uint32_t entries, entrySize;
        bool found;
    } cases[] = {
        {"ordinary array", 4, 128, true},
        {"entries of a whole sector", 4, 512, true},
        {"entry size 0", 4, 0, false},
        {"entry larger than a sector", 4, 1024, false},
        {"more than 128 entries", 129, 128, false},
    };
    for (const auto& c : cases) {
        testdisk::SparseTestDisk disk(8192);
        disk.SetProtectiveMbr();
        // The entry array starts at LBA 2. The bad counts and sizes are stated here only, while
        // the entries themselves are still written below, so a refusal comes from the header's
        // values.
        disk.PutGptHeader(2, c.entries, c.entrySize);
        // An entry size of 0 would put every entry on the same bytes, so that case lays them out
        // 128 bytes apart.
        const std::uint32_t size = c.entrySize ? c.entrySize : 128;
        // The metadata partition is the fourth entry, ending at LBA 5000.
        disk.PutGptEntry(2, size, 0, testdisk::kBasicDataGuid, 34, 999);
        // A partition with a similar name comes first in the array, so the search must not settle
        // for the wrong LDM partition.
        PutGptName(disk, 2 * 512, "LDM data partition");
        disk.PutGptEntry(2, size, 3, testdisk::kUnknownGuid, 4000, 5000);
        // The name has to go where PutGptEntry placed entry 3: with 512-byte entries that is byte
        // 1024 + 1536 = 2560, the start of LBA 5.
        PutGptName(disk, 2 * 512 + 3 * std::int64_t{size}, "LDM metadata partition");
        // The last LBA of a GPT entry is inclusive, so the partition's final sector is 5000
        // itself.
        disk.Put(5000 * 512, "PRIVHEAD", 8);
        disk.Put(5000 * 512 + 48, "gpt-disk", 9);
        EXPECT_EQ(PrivHeadId(disk), c.found ? "gpt-disk" : "none") << c.what;
    }
}

TEST(LdmConfigArea, StopsTwoSectorsBeforeTheDisksEnd) {
    // The area starts 100 sectors before the end: 98 sectors are read.
    LdmDisk disk("d", 8192, 8092);
    const Slot inside = Slots(1, 0, ldm_kind::kVolume, VolumeData({1, "Inside", 3, 1, 10}))[0];
    const Slot beyond = Slots(2, 0, ldm_kind::kVolume, VolumeData({2, "Beyond", 3, 1, 10}))[0];
    // Sector 8092 + 97 = 8189 is the last one read. The other record goes into 8190, the first of
    // the two sectors left out.
    disk.disk->Put((8092 + 97) * 512, inside.data(), inside.size());
    disk.disk->Put((8092 + 98) * 512, beyond.data(), beyond.size());
    LdmPrivHead head;
    // The head is found before a sector is made unreadable and is used for both reads of the area.
    ASSERT_TRUE(FindPrivHead(*disk.disk, head));
    const auto records = ReadConfigArea(*disk.disk, head);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(ParseVolumeVblk(records[0]).name, "Inside");
    // Sector 8100 is inside the area but holds neither record. Its failure still discards
    // everything, including the record that was found a moment ago.
    disk.disk->unreadable.insert(8100);
    EXPECT_TRUE(ReadConfigArea(*disk.disk, head).empty()) << "a failed read gives no records";
}

// A group of three dynamic disks, each carrying the whole database:
//   Mirror  two plexes of one partition each, on disks 1 and 2 (1000 units)
//   Raid    RAID-5 over disks 1, 2, 3 (1000 units each)
//   Span    spanned over disks 1 and 3 (500 + 500 units)
//   Plain   simple on disk 3 (300 units), partition type 0x83, drive hint
class LdmGroup : public ::testing::Test {
protected:
    void SetUp() override {
        // Records refer to each other by id: partition 26 names component 14 and disk 101, and
        // component 14 names volume 3. An id changed in one record has to change in those that
        // refer to it. The RAID-5 volume has 2000 units from three columns of 1000, since one
        // column's worth goes to parity.
        const std::vector<std::vector<Slot>> records = {
            Slots(1, 0, ldm_kind::kVolume, VolumeData({1, "Mirror", 3, 2, 1000})),
            Slots(2, 0, ldm_kind::kComponent, ComponentData({11, 2, 1, 1})),
            Slots(3, 0, ldm_kind::kComponent, ComponentData({12, 2, 1, 1})),
            Slots(4, 0, ldm_kind::kPartition, PartitionData({21, 0, 0, 1000, 11, 101})),
            Slots(5, 0, ldm_kind::kPartition, PartitionData({22, 0, 0, 1000, 12, 102})),
            Slots(6, 0, ldm_kind::kVolume, VolumeData({2, "Raid", 4, 1, 2000})),
            Slots(7, 0x10, ldm_kind::kComponent, ComponentData({13, 3, 3, 2, 3})),
            Slots(8, 0x08, ldm_kind::kPartition, PartitionData({23, 1000, 0, 1000, 13, 101, 0})),
            Slots(9, 0x08, ldm_kind::kPartition, PartitionData({24, 1000, 0, 1000, 13, 102, 1})),
            Slots(10, 0x08, ldm_kind::kPartition, PartitionData({25, 1000, 0, 1000, 13, 103, 2})),
            Slots(11, 0, ldm_kind::kVolume, VolumeData({3, "Span", 3, 1, 1000})),
            Slots(12, 0, ldm_kind::kComponent, ComponentData({14, 2, 2, 3})),
            Slots(13, 0, ldm_kind::kPartition, PartitionData({26, 2000, 0, 500, 14, 101})),
            Slots(14, 0, ldm_kind::kPartition, PartitionData({27, 2000, 500, 500, 14, 103})),
            Slots(15, 0x02, ldm_kind::kVolume, VolumeData({4, "Plain", 3, 1, 300, 0x83, "G:"})),
            Slots(16, 0, ldm_kind::kComponent, ComponentData({15, 2, 1, 4})),
            Slots(17, 0, ldm_kind::kPartition, PartitionData({28, 3000, 0, 300, 15, 103})),
            Slots(18, 0, ldm_kind::kDiskOld, DiskDataOld(101, "disk-one")),
            Slots(19, 0, ldm_kind::kDiskOld, DiskDataOld(102, "disk-two")),
            Slots(20, 0, ldm_kind::kDiskNew, DiskDataNew(103, kDisk3Guid)),
        };
        // These ids must match the disk records 101 to 103, because a partition finds its disk
        // through them. The third is the text form of kDisk3Guid.
        for (const char* id : {"disk-one", "disk-two", "00112233-4455-6677-8899-aabbccddeeff"}) {
            LdmDisk disk(id);
            // Every disk gets the same records, so a volume would be listed three times if the
            // copies were not recognised as one group.
            for (const auto& r : records) disk.Add(r);
            m_disks.push_back(disk.disk);
        }
    }

    // The first sector of a partition starting at `units` on disk `index`.
    std::int64_t DiskSector(std::size_t index, std::int64_t units) const { return LdmDisk::kLogicalStart + units; }

    // Disks marked false are absent. Appends to m_set, so a test that calls it twice has to clear
    // the set in between.
    std::vector<DynamicVolumeInfo> Collect(const std::vector<bool>& present) {
        for (std::size_t i = 0; i < m_disks.size(); ++i)
            m_set.disks.push_back({present[i] ? m_disks[i] : nullptr, std::nullopt, {}});
        DiskList list;
        for (std::size_t i = 0; i < m_disks.size(); ++i) {
            // The device gets a pointer to m_set, so the fixture owns the set for as long as the
            // test runs. An absent disk keeps its index with a null entry, which leaves the
            // numbers of the others unchanged.
            auto disk = std::make_shared<CDiskDevice>(static_cast<int>(i), &m_set);
            if (disk->IsOpen()) list.push_back(disk);
        }
        // A copy in the fixture keeps the opened disks alive while the test examines the volumes.
        m_opened = list;
        return CLdmDatabase().CollectDynamicVolumes(list);
    }

    // The map points into the vector passed in, so that vector must outlive the map and stay
    // unchanged.
    static std::map<std::string, const DynamicVolumeInfo*> ByName(const std::vector<DynamicVolumeInfo>& volumes) {
        std::map<std::string, const DynamicVolumeInfo*> byName;
        for (const auto& v : volumes) {
            auto* device = dynamic_cast<IDynamicDevice*>(v.device.get());
            // An ASSERT cannot be used in a function that returns a value, so the failure is
            // recorded here and the null pointer is skipped by the test below.
            EXPECT_TRUE(device);
            if (device) {
                // emplace reports false for a name already in the map, which is how a volume
                // listed twice shows up.
                EXPECT_TRUE(byName.emplace(device->GetDescription().volumeName, &v).second)
                    << device->GetDescription().volumeName << " listed twice";
            }
        }
        return byName;
    }

    // The bytes stand in the order of the printed GUID. The first three fields are not
    // byte-swapped as they would be in a Windows GUID in memory.
    static constexpr std::array<std::uint8_t, 16> kDisk3Guid = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                                                0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    std::vector<std::shared_ptr<testdisk::SparseTestDisk>> m_disks;
    collection_test::FakeDiskSet m_set;
    DiskList m_opened;
    ScopedVolumeAnalyzer m_analyzer{FsType::kNtfs, &testdisk::TestVolumeAnalyzer::Make};
};

TEST_F(LdmGroup, EveryVolumeIsListedOnceWithItsKindSizeAndMembers) {
    // Both halves of the mirror hold the same volume; the database says 0x07.
    for (std::size_t i : {0, 1}) m_disks[i]->PutTestVolume(DiskSector(i, 0), FsType::kFat16, 1000, "MIRRORED");
    // The boot sector states 900 units, fewer than the 1000 of the volume. With both members
    // present the size stays 1000.
    m_disks[0]->PutTestVolume(DiskSector(0, 2000), FsType::kFat32, 900, "SPAN");
    const auto volumes = Collect({true, true, true});
    const auto byName = ByName(volumes);
    ASSERT_EQ(byName.size(), 4u);
    const struct {
        const char* name;
        const char* kind;
        std::int64_t size;
        FileSystemTypeCode fileSystem;
        const char* label;
        std::size_t members;
    } expected[] = {
        {"Mirror", "MIRROR", 1000, FsType::kFat16, "MIRRORED", 2},
        {"Raid", "RAID5", 2000, FsType::kUnknown, "", 3},
        {"Span", "SPANNED", 1000, FsType::kFat32, "SPAN", 2},
        {"Plain", "SIMPLE", 300, FsType::kUnknown, "", 1},
    };
    for (const auto& e : expected) {
        // Asserted because at() below would throw for a missing name.
        ASSERT_TRUE(byName.count(e.name)) << e.name;
        const DynamicVolumeInfo& v = *byName.at(e.name);
        EXPECT_EQ(v.volumeTypeName, e.kind) << e.name;
        EXPECT_EQ(v.size, e.size) << e.name;
        // The device built for the volume must agree with the size in its listing.
        EXPECT_EQ(v.device->GetSectorCount(), e.size) << e.name;
        EXPECT_EQ(v.fileSystemType, e.fileSystem) << e.name;
        EXPECT_EQ(v.label, e.label) << e.name;
        EXPECT_EQ(v.members.size(), e.members) << e.name;
        EXPECT_TRUE(std::all_of(v.members.begin(), v.members.end(), [](const auto& m) { return m.disk != nullptr; }))
            << e.name;
        EXPECT_TRUE(v.mountPath.empty());
    }
    // The mirror's plexes lie on disks 1 and 2, the disk of the newer record
    // layout is found by its GUID bytes, and the group name comes along.
    const auto& mirror = *byName.at("Mirror");
    std::vector<int> disks;
    for (const auto& m : mirror.members) disks.push_back(m.disk->GetDiskNumber());
    // Sorted because the order of the plexes is not part of what is checked.
    std::sort(disks.begin(), disks.end());
    EXPECT_EQ(disks, (std::vector<int>{0, 1}));
    // Disk numbers count from 0, so this is the third disk, the one whose record carries a GUID.
    EXPECT_EQ(byName.at("Plain")->members.at(0).disk->GetDiskNumber(), 2);
    // Partition starts in the database are relative to the disk's logical start, so unit 3000 is
    // sector kLogicalStart + 3000.
    EXPECT_EQ(byName.at("Plain")->members.at(0).firstSector, DiskSector(2, 3000));
    EXPECT_EQ(dynamic_cast<IDynamicDevice&>(*mirror.device).GetDescription().diskGroupName, "Test-Dg0");
}

TEST_F(LdmGroup, AVolumeWithAMissingMemberTakesTheSizeItsFileSystemStates) {
    // Disk 3 is absent: the spanned volume lacks its second half, RAID-5 one
    // column, and the simple volume cannot be made.
    const struct {
        FileSystemTypeCode type;
        bool bootSector;
        // The size expected for the spanned volume, whose database size is 1000.
        std::int64_t size;
    } cases[] = {
        {FsType::kFat32, true, 900},
        {FsType::kNtfs, true, 901},  // NTFS keeps its backup boot sector after the size it states
        {FsType::kUnknown, false, 1000},  // nothing states a size: the database's stands
    };
    for (const auto& c : cases) {
        m_disks.clear();
        m_set.disks.clear();
        // SetUp is run again by hand to give each case disks without the previous boot sector. It
        // appends to m_disks and Collect appends to m_set, so both are emptied first.
        SetUp();
        // The first half of the spanned volume lies on the first disk at unit 2000, so its boot
        // sector can be read although the second half is gone.
        if (c.bootSector) m_disks[0]->PutTestVolume(DiskSector(0, 2000), c.type, 900, "SPAN");
        const auto volumes = Collect({true, true, false});
        const auto byName = ByName(volumes);
        // Mirror, Raid and Span remain; a volume is dropped only when it has no member left, as
        // with Plain.
        EXPECT_EQ(byName.size(), 3u);
        EXPECT_FALSE(byName.count("Plain"));
        ASSERT_TRUE(byName.count("Span"));
        // FAT32 gives the stated 900, and NTFS 900 + 1 for the backup boot sector.
        EXPECT_EQ(byName.at("Span")->size, c.size) << ToStoredCode(c.type);
        const auto& members = byName.at("Span")->members;
        ASSERT_EQ(members.size(), 2u);
        // A missing member keeps its place with a null disk, so code that walks the members has to
        // check for it.
        EXPECT_TRUE(members[0].disk && !members[1].disk) << "the second half is missing";
        ASSERT_TRUE(byName.count("Raid"));
        // No boot sector was written for this volume, so the size from the database stands despite
        // the lost column.
        EXPECT_EQ(byName.at("Raid")->size, 2000);
    }
}

TEST(LdmAssembly, ThePartitionTypeGivesTheFileSystemUntilTheBootSectorSaysOtherwise) {
    auto disk = std::make_shared<testdisk::SparseTestDisk>(100);
    ScopedVolumeAnalyzer analyzer(FsType::kNtfs, &testdisk::TestVolumeAnalyzer::Make);
    MemberExtent m;
    // The volume is one extent, sectors 10 to 59 of a disk of 100, so its boot sector is sector 10
    // of the disk.
    m.firstSector = 10;
    m.length = 50;
    m.disk = disk;
    const struct {
        std::uint8_t partitionType;
        // Empty means no boot sector. Type 0x07 occurs both ways: alone it gives NTFS, but a FAT16
        // boot sector overrules it.
        std::optional<FileSystemTypeCode> bootSector;
        FileSystemTypeCode expected;
    } cases[] = {
        {0x83, std::nullopt, FsType::kExt2}, {0x07, std::nullopt, FsType::kNtfs}, {0x0C, std::nullopt, FsType::kFat32},
        {0x07, FsType::kFat16, FsType::kFat16},    {0x42, std::nullopt, FsType::kUnknown},
    };
    for (const auto& c : cases) {
        // The disk is shared by all cases, so without a boot sector the sector is cleared.
        // Otherwise the FAT16 one would still be there for type 0x42.
        if (c.bootSector) disk->PutTestVolume(10, *c.bootSector, 50, "");
        else disk->Sector(10).assign(512, 0);
        LdmVolumeDescription d;
        d.partitionType = c.partitionType;
        // A size that matches nothing, so the 50 checked below can only come from the member's
        // length.
        d.size = 7;
        // The description is changed in place: both the file system and the size are read back
        // from it.
        PrepareVolume(kVolumeSimple, d, {m});
        EXPECT_EQ(d.fileSystemType, c.expected) << std::hex << int{c.partitionType};
        EXPECT_EQ(d.size, 50) << "all members present: the sum of their lengths";
    }
}

}  // namespace
