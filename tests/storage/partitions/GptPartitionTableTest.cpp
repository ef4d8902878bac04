// GPT disks: which entries become partitions, how they are sized, and which
// damaged headers are refused.
#include "storage/partitions/GptHeader.h"
#include "storage/partitions/GptPartitionTypes.h"
#include "storage/partitions/GptPartitions.h"
#include "storage/partitions/PartitionTable.h"
#include "tests/storage/partitions/SparseTestDisk.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using testdisk::SparseTestDisk;

using Extent = std::pair<std::int64_t, std::int64_t>;

// Reduces a partition list to pairs of first sector and sector count, the form in which the table
// tests state what they expect. Those tests write a GPT onto a sparse in-memory disk, run
// AnalyzePartitionTable over it and compare the pairs. Two of them also call ReadEntryTable
// directly, to see which copy of the table was chosen or how many entries were read. The last test
// needs no disk and checks the GUID text and the type lookup that relies on it.
std::vector<Extent> Extents(const PartitionInfoList& list) {
    std::vector<Extent> out;
    for (const auto& p : list) out.emplace_back(p.firstSector, p.sectorCount);
    return out;
}

class GptTable : public ::testing::Test {
protected:
    // Being a fixture member, it is set up anew before each test and gone after it, so nothing
    // carries over to other tests.
    ScopedVolumeAnalyzer analyzer{FsType::kFat32, &testdisk::TestVolumeAnalyzer::Make};
};

// The build step runs after the protective MBR is in place and writes only the GPT side. Expected
// extents are given as first sector and count, whereas PutGptEntry takes first and last LBA.
struct Case {
    const char* name;
    std::uint32_t sectorSize;
    std::function<void(SparseTestDisk&)> build;
    std::vector<Extent> expected;
};

TEST_F(GptTable, ListsDataPartitions) {
    using namespace testdisk;
    const std::vector<Case> cases = {
        {"the last LBA is inclusive", 512,
         [](SparseTestDisk& d) {
             d.PutGptHeader(2, 128, 128);
             // Both ends belong to the partition: 133 - 34 + 1 = 100 sectors.
             d.PutGptEntry(2, 128, 0, kBasicDataGuid, 34, 133);
         },
         {{34, 100}}},
        {"unknown types and the MBR-scheme type are left out; later entries still count", 512,
         [](SparseTestDisk& d) {
             d.PutGptHeader(2, 128, 128);
             d.PutGptEntry(2, 128, 0, kUnknownGuid, 100, 199);
             d.PutGptEntry(2, 128, 1, kMbrSchemeGuid, 200, 299);
             // Slots 2 to 4 stay blank, so a blank entry must be skipped and not taken as the end
             // of the table.
             d.PutGptEntry(2, 128, 5, kBasicDataGuid, 300, 399);
         },
         {{300, 100}}},
        {"an entry past the disk end is cut to it", 512,
         [](SparseTestDisk& d) {
             d.PutGptHeader(2, 128, 128);
             // The disk has 10000 sectors, so 10000 - 9000 = 1000 are left of the 11001 that the
             // entry states.
             d.PutGptEntry(2, 128, 0, kBasicDataGuid, 9000, 20000);
         },
         {{9000, 1000}}},
        {"a last LBA before the first reaches to the end", 512,
         [](SparseTestDisk& d) {
             d.PutGptHeader(2, 128, 128);
             d.PutGptEntry(2, 128, 0, kBasicDataGuid, 9000, 10);
         },
         {{9000, 1000}}},
        {"a recognised file system gives its own size", 512,
         [](SparseTestDisk& d) {
             d.PutGptHeader(2, 128, 128);
             d.PutGptEntry(2, 128, 0, kBasicDataGuid, 2048, 6143);
             d.PutTestVolume(2048, FsType::kExFat, 4096, "EX");
         },
         {{2048, 4096}}},
        {"entries where the header puts them, with the header's entry size", 512,
         [](SparseTestDisk& d) {
             d.PutGptHeader(40, 8, 256);
             // Entry 3 lies 3 * 256 = 768 bytes into the array, which is in sector 41 at byte 256.
             // Reading with the usual 128-byte step or from sector 2 would miss it.
             d.PutGptEntry(40, 256, 3, kBasicDataGuid, 1000, 1999);
             d.PutGptEntry(2, 128, 0, kBasicDataGuid, 3000, 3999);  // not where the header says
         },
         {{1000, 1000}}},
        {"without a header signature the usual place is read", 512,
         [](SparseTestDisk& d) { d.PutGptEntry(2, 128, 127, kBasicDataGuid, 500, 599); },
         {{500, 100}}},
        {"an entry size of 0 is refused", 512,
         [](SparseTestDisk& d) {
             d.PutGptHeader(2, 128, 0);
             d.PutGptEntry(2, 128, 0, kBasicDataGuid, 34, 133);
         },
         {}},
        {"an entry array that runs past the disk is refused", 512,
         [](SparseTestDisk& d) {
             // The array takes 128 * 128 = 16384 bytes, or 32 sectors, and 9990 + 32 is past the
             // 10000 sectors of the disk.
             d.PutGptHeader(9990, 128, 128);
             d.PutGptEntry(9990, 128, 0, kBasicDataGuid, 34, 133);
         },
         {}},
        {"a stated entry count that puts the array past the disk is refused", 512,
         [](SparseTestDisk& d) {
             // 100000 * 128 bytes fill 25000 sectors, more than the whole disk, so the valid entry
             // at the front is not used either.
             d.PutGptHeader(2, 100000, 128);
             d.PutGptEntry(2, 128, 0, kBasicDataGuid, 34, 133);
         },
         {}},
        {"an entry count whose array overflows 32 bits is refused", 512,
         [](SparseTestDisk& d) {
             // 0x80000000 * 128 is 2^38, whose low 32 bits are 0. Computed in 32 bits the array
             // would look empty and pass the bounds check.
             d.PutGptHeader(2, 0x80000000u, 128);
             d.PutGptEntry(2, 128, 0, kBasicDataGuid, 34, 133);
         },
         {}},
        {"4096-byte sectors", 4096,
         [](SparseTestDisk& d) {
             d.PutGptHeader(2, 128, 128);
             // With 4096-byte sectors the 16384 bytes of entries fill only sectors 2 to 5, so a
             // partition may start at 6.
             d.PutGptEntry(2, 128, 0, kBasicDataGuid, 6, 255);
             d.PutGptEntry(2, 128, 1, kBasicDataGuid, 256, 1279);
         },
         {{6, 250}, {256, 1024}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SparseTestDisk disk(10000, c.sectorSize);
        disk.SetProtectiveMbr();
        c.build(disk);
        PartitionInfoList list;
        // The return value is the number of partitions listed, so a refused table answers 0.
        EXPECT_EQ(AnalyzePartitionTable(&disk, list), static_cast<int>(c.expected.size()));
        EXPECT_EQ(Extents(list), c.expected);
    }
}

// Which copy of the table is read: the primary when it passes its checks,
// else the backup at the disk's end; each copy holds an entry of its own so
// the partitions tell which one was read.
TEST_F(GptTable, ReadsTheBackupWhenThePrimaryFailsItsChecks) {
    using namespace testdisk;
    constexpr std::int64_t kSectors = 10000;
    // The backup's 32 entry sectors are 9967 to 9998, and its header follows in the last sector,
    // 9999.
    constexpr std::int64_t kBackupEntries = kSectors - 33;
    struct CopyCase {
        const char* name;
        std::function<void(SparseTestDisk&)> damage;
        gpt::TableCopy copy;
        std::vector<Extent> expected;
    };
    const std::vector<CopyCase> cases = {
        {"both sound: the primary", [](SparseTestDisk&) {}, gpt::TableCopy::kPrimary, {{100, 100}}},
        {"primary header and table zeroed", [](SparseTestDisk& d) { d.Erase(1, 33); }, gpt::TableCopy::kBackup,
         {{300, 100}}},
        {"primary header zeroed, its table intact", [](SparseTestDisk& d) { d.Erase(1, 1); },
         gpt::TableCopy::kBackup, {{300, 100}}},
        {"a byte of the primary header changed",
         [](SparseTestDisk& d) { d.PutLE<std::uint32_t>(512 + 80, 127); }, gpt::TableCopy::kBackup, {{300, 100}}},
        {"the primary's entries zeroed", [](SparseTestDisk& d) { d.Erase(2, 32); }, gpt::TableCopy::kBackup,
         {{300, 100}}},
        {"both checksums wrong: the primary all the same",
         [](SparseTestDisk& d) {
             // Byte 16 of a GPT header holds the header's own checksum. Both copies are spoiled
             // here, so neither is better than the other and the primary is kept.
             d.PutLE<std::uint32_t>(512 + 16, 0);
             d.PutLE<std::uint32_t>((kSectors - 1) * 512 + 16, 0);
         },
         gpt::TableCopy::kPrimary, {{100, 100}}},
        {"the backup header lost as well: the usual place, empty",
         [](SparseTestDisk& d) {
             d.Erase(1, 33);
             // The backup's entries are still on the disk, but without its header nothing points
             // to them. The usual place, from sector 2, was erased just above.
             d.Erase(kSectors - 1, 1);
         },
         gpt::TableCopy::kUsualPlace, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SparseTestDisk disk(kSectors);
        disk.SetProtectiveMbr();
        disk.PutGptEntry(2, 128, 0, kBasicDataGuid, 100, 199);
        // The header is sealed after its entries are written because it carries a checksum over
        // them; an entry changed later makes the copy fail its checks.
        disk.PutSealedGptHeader(1, 2, 128, 128);
        disk.PutGptEntry(kBackupEntries, 128, 0, kBasicDataGuid, 300, 399);
        disk.PutSealedGptHeader(kSectors - 1, kBackupEntries, 128, 128);
        // Damage comes last, once both copies are sound, so each row breaks just what it names.
        c.damage(disk);
        const auto table = gpt::ReadEntryTable(&disk);
        ASSERT_TRUE(table.has_value());
        EXPECT_EQ(table->copy, c.copy);
        PartitionInfoList list;
        AnalyzePartitionTable(&disk, list);
        EXPECT_EQ(Extents(list), c.expected);
    }
}

// Tables with more entries than the usual 128: read as stated, up to the
// bound; entries past the bound are not read.
TEST_F(GptTable, ReadsLargeEntryArraysUpToTheBound) {
    using namespace testdisk;
    // The bound is in bytes; at 128 bytes an entry this is the largest number of entries that is
    // read.
    constexpr std::uint32_t kBoundEntries = gpt::kMaxEntryArrayBytes / 128;
    struct LargeCase {
        const char* name;
        std::uint32_t count;
        std::vector<std::uint32_t> entries;  // indexes holding a partition, 1000 sectors each
        std::uint32_t read;
        std::vector<Extent> expected;
    };
    const std::vector<LargeCase> cases = {
        {"8,200 entries, one in use at each end", 8200, {0, 8199}, 8200, {{40000, 1000}, {48199, 1000}}},
        {"more than the bound: the entries within it", kBoundEntries + 1000, {0, kBoundEntries - 1, kBoundEntries + 5},
         kBoundEntries, {{40000, 1000}, {40000 + kBoundEntries - 1, 1000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The disk is large enough to hold the stated array, so it is the bound that limits the
        // read and not the disk's end. For 8200 entries the array is 1049600 bytes, or 2050
        // sectors, well below the first partition at 40000.
        SparseTestDisk disk(400000);
        disk.SetProtectiveMbr();
        for (const std::uint32_t i : c.entries) disk.PutGptEntry(2, 128, i, kBasicDataGuid, 40000 + i, 40000 + i + 999);
        disk.PutGptHeader(2, c.count, 128);
        const auto table = gpt::ReadEntryTable(&disk);
        ASSERT_TRUE(table.has_value());
        // The stated count keeps the header's number even when fewer entries are read, so a caller
        // can tell that the table was cut.
        EXPECT_EQ(table->statedCount, c.count);
        EXPECT_EQ(table->count, c.read);
        PartitionInfoList list;
        AnalyzePartitionTable(&disk, list);
        EXPECT_EQ(Extents(list), c.expected);
    }
}

TEST_F(GptTable, TypeAndLabelComeFromTheFileSystem) {
    SparseTestDisk disk(10000);
    disk.SetProtectiveMbr();
    disk.PutGptHeader(2, 128, 128);
    disk.PutGptEntry(2, 128, 0, testdisk::kBasicDataGuid, 2048, 6143);
    // 2048 + 20000 runs past sector 10000, so the entry's own 6143 - 2048 + 1 = 4096 sectors are
    // kept, while type and label are still taken from the volume.
    disk.PutTestVolume(2048, FsType::kNtfs, 20000, "Daten");  // too large for the disk: size stays
    PartitionInfoList list;
    AnalyzePartitionTable(&disk, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].sectorCount, 4096);
    EXPECT_EQ(list[0].fileSystemType, FsType::kNtfs);
    EXPECT_EQ(list[0].label, "Daten");
}

TEST_F(GptTable, UnreadableEntryAreaGivesNothing) {
    SparseTestDisk disk(10000);
    disk.SetProtectiveMbr();
    disk.PutGptEntry(2, 128, 0, testdisk::kBasicDataGuid, 34, 133);
    // Sector 3 is in the entry array, but the only entry in use is in sector 2, which can be read.
    // One failed sector therefore gives up the whole table.
    disk.unreadable.insert(3);
    PartitionInfoList list;
    EXPECT_EQ(AnalyzePartitionTable(&disk, list), 0);
}

TEST(GptTypes, GuidTextAndLookup) {
    EXPECT_EQ(FormatGuidText(testdisk::kBasicDataGuid), "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7");
    EXPECT_EQ(FormatGuidText(testdisk::kMbrSchemeGuid), "024DEE41-33E7-11D3-9D69-0008C781F39F");
    // A GUID has 16 bytes; with 15 the text is empty and not a partial one.
    EXPECT_EQ(FormatGuidText(platform::Bytes(testdisk::kBasicDataGuid, 15)), "");

    struct Lookup {
        const char* guid;
        int id;  // 0: not in the table
    };
    for (const auto& l : std::vector<Lookup>{{"024DEE41-33E7-11D3-9D69-0008C781F39F", 1},
                                              {"EBD0A0A2-B9E5-4433-87C0-68B6B72699C7", 5},
                                              {"5808C8AA-7E8F-42E0-85D2-E1E90434CFB3", 6},
                                              {"AF9B60A0-1431-4F62-BC68-3311714A69AD", 7},
                                              {"6A898CC3-1DD2-11B2-99A6-080020736631", 25},  // shared with row 35
                                              {"ebd0a0a2-b9e5-4433-87c0-68b6b72699c7", 0},   // the text is upper case
                                              {"00000000-0000-0000-0000-000000000000", 0}}) {
        SCOPED_TRACE(l.guid);
        // Where two rows share a GUID the earlier one is found, here 25 and not 35. The comparison
        // is exact, so text from FormatGuidText, which is upper case, is the form to pass in.
        const auto row = FindGptPartitionType(l.guid);
        EXPECT_EQ(row ? row->id : 0, l.id);
    }
    // Identifiers run 1..N in row order, so the id tells a row's place.
    const auto table = GptPartitionTypeTable();
    for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].id, i + 1);
}

}  // namespace
