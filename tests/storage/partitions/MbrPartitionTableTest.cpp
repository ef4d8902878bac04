// MBR, EBR chains and unpartitioned media: which records a table walk yields,
// in which order, with which sizes.
#include "storage/partitions/PartitionTable.h"
#include "tests/storage/partitions/SparseTestDisk.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using testdisk::SparseTestDisk;

struct Rec {
    std::int64_t first;
    std::int64_t count;
    FileSystemTypeCode type;
    std::string label;
    bool operator==(const Rec&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rec& r) {
    return os << "{" << r.first << ", " << r.count << ", " << ToStoredCode(r.type) << ", \"" << r.label << "\"}";
}

// Keeps the list's order and leaves out the device, which WalksTablesInOrder checks separately.
std::vector<Rec> Records(const PartitionInfoList& list) {
    std::vector<Rec> out;
    for (const auto& p : list) out.push_back({p.firstSector, p.sectorCount, p.fileSystemType, p.label});
    return out;
}

class MbrTable : public ::testing::Test {
protected:
    // Registered in one slot only, yet the tests expect NTFS and FAT16 volumes back from it as
    // well. gtest builds a new fixture for each test, so the registration is renewed each time.
    ScopedVolumeAnalyzer analyzer{FsType::kFat32, &testdisk::TestVolumeAnalyzer::Make};
};

// The length of expected doubles as the return value wanted from AnalyzePartitionTable, so a case
// states its count only once.
struct Case {
    const char* name;
    std::int64_t diskSectors;
    std::function<void(SparseTestDisk&)> build;
    std::vector<Rec> expected;
};

TEST_F(MbrTable, WalksTablesInOrder) {
    const std::vector<Case> cases = {
        {"primaries without file systems keep their table sizes", 100000,
         [](SparseTestDisk& d) {
             // The arguments are the table's sector, the slot, the type, the first sector, the
             // count and, optionally, the status byte. Slot 1 stays empty here: a gap must not end
             // the walk before slot 2.
             d.SetEntry(0, 0, 0x07, 2048, 4096, 0x80);
             d.SetEntry(0, 2, 0x0C, 8192, 1000);
         },
         {{2048, 4096, FsType::kUnknown, ""}, {8192, 1000, FsType::kUnknown, ""}}},
        {"a recognised file system gives type, label and its own size", 100000,
         [](SparseTestDisk& d) {
             d.SetEntry(0, 0, 0x07, 2048, 40000);
             // 39999 is one sector short of the entry's 40000, too small a difference for a second
             // record, so the volume's own size wins.
             d.PutTestVolume(2048, FsType::kNtfs, 39999, "SYSTEM");
         },
         {{2048, 39999, FsType::kNtfs, "SYSTEM"}}},
        {"a file system claiming more than the disk keeps the table size", 100000,
         [](SparseTestDisk& d) {
             d.SetEntry(0, 0, 0x07, 2048, 40000);
             // 99000 is below the disk's 100000 sectors, but counted from 2048 it would end at
             // 101048. The size falls back to the entry's 40000 while type and label are still
             // taken from the volume.
             d.PutTestVolume(2048, FsType::kNtfs, 99000, "BIG");
         },
         {{2048, 40000, FsType::kNtfs, "BIG"}}},
        {"a negative claimed size does not drop the partition", 100000,
         [](SparseTestDisk& d) {
             d.SetEntry(0, 0, 0x07, 2048, 40000);
             d.PutTestVolume(2048, FsType::kNtfs, -5, "NEG");
         },
         {{2048, 40000, FsType::kNtfs, "NEG"}}},
        {"an entry reaching past the end is cut to the disk", 10000,
         [](SparseTestDisk& d) { d.SetEntry(0, 0, 0x83, 2048, 20000); },
         {{2048, 10000 - 2048, FsType::kUnknown, ""}}},
        {"an entry of count 0 reaches to the end; one starting outside is dropped", 10000,
         [](SparseTestDisk& d) {
             d.SetEntry(0, 0, 0x83, 9000, 0);
             // The last sector is 9999, so a start of 10000 is the first value that lies outside.
             d.SetEntry(0, 1, 0x83, 10000, 5);
         },
         {{9000, 1000, FsType::kUnknown, ""}}},
        {"extended partitions: logical drives relative to their EBR, links to the extended start", 200000,
         [](SparseTestDisk& d) {
             d.SetEntry(0, 0, 0x06, 63, 1000);
             d.SetEntry(0, 1, 0x0F, 10000, 100000);
             // Listed last although its slot is in the MBR itself: the chain behind slot 1 is
             // walked to its end before slot 2 is read.
             d.SetEntry(0, 2, 0x0B, 150000, 5000);
             d.SetEntry(10000, 0, 0x07, 63, 2000);                // logical at 10063
             d.SetEntry(10000, 1, 0x05, 20000, 30000);            // next EBR at 30000
             d.SetEntry(30000, 0, 0x0B, 2048, 3000);              // logical at 32048
             // Counted from the extended start, 10000 + 40000 = 50000; counting from the EBR that
             // holds the link would give 70000.
             d.SetEntry(30000, 1, 0x05, 40000, 1000);             // next EBR at 50000
             d.SetEntry(50000, 0, 0x83, 100, 500);                // logical at 50100
             d.PutTestVolume(32048, FsType::kFat32, 2990, "LOGICAL");
         },
         {{63, 1000, FsType::kUnknown, ""},
          {10063, 2000, FsType::kUnknown, ""},
          {32048, 2990, FsType::kFat32, "LOGICAL"},
          {50100, 500, FsType::kUnknown, ""},
          {150000, 5000, FsType::kUnknown, ""}}},
        {"entries after a link in the same EBR still count from that EBR", 200000,
         [](SparseTestDisk& d) {
             d.SetEntry(0, 0, 0x05, 1000, 100000);
             d.SetEntry(1000, 0, 0x05, 5000, 1000);  // EBR at 6000
             // The link in slot 0 is followed first, so 6030 is listed before 1010. Coming back
             // from it, the base must still be 1000; a base left at 6000 would put this drive at
             // 6010.
             d.SetEntry(1000, 1, 0x83, 10, 20);      // logical at 1010
             d.SetEntry(6000, 0, 0x83, 30, 40);      // logical at 6030
         },
         {{6030, 40, FsType::kUnknown, ""}, {1010, 20, FsType::kUnknown, ""}}},
        {"a chain that links back to an earlier EBR lists each logical drive once", 200000,
         [](SparseTestDisk& d) {
             d.SetEntry(0, 0, 0x05, 1000, 100000);
             d.SetEntry(1000, 0, 0x83, 63, 100);
             d.SetEntry(1000, 1, 0x05, 5000, 1000);  // EBR at 6000
             d.SetEntry(6000, 0, 0x83, 63, 100);
             // A link of 0 is valid and means the extended start itself, 1000 + 0.
             d.SetEntry(6000, 1, 0x05, 0, 1000);     // back to 1000
         },
         {{1063, 100, FsType::kUnknown, ""}, {6063, 100, FsType::kUnknown, ""}}},
        {"a loop of EBRs without logical drives ends", 200000,
         [](SparseTestDisk& d) {
             d.SetEntry(0, 0, 0x05, 1000, 100000);
             d.SetEntry(1000, 0, 0x05, 5000, 1000);  // 6000
             // With no logical drives there are no repeated records to notice, so the walk has to
             // end because of the EBRs themselves.
             d.SetEntry(6000, 0, 0x05, 0, 1000);     // 1000 again
         },
         {}},
        {"a link outside the disk ends the chain", 20000,
         [](SparseTestDisk& d) {
             d.SetEntry(0, 0, 0x05, 1000, 10000);
             d.SetEntry(1000, 0, 0x83, 63, 100);
             // 1000 + 0xFFFFFF00 is 4294968040, which no longer fits in 32 bits; a wrapped sum
             // would be 744, a sector on this disk.
             d.SetEntry(1000, 1, 0x05, 0xFFFFFF00u, 1000);
         },
         {{1063, 100, FsType::kUnknown, ""}}},
        {"an unreadable EBR ends its chain only", 200000,
         [](SparseTestDisk& d) {
             d.SetEntry(0, 0, 0x05, 1000, 100000);
             d.SetEntry(0, 1, 0x83, 150000, 10);
             d.unreadable.insert(1000);
         },
         {{150000, 10, FsType::kUnknown, ""}}},
        {"type 0x42 inside an EBR is skipped", 200000,
         [](SparseTestDisk& d) {
             d.SetEntry(0, 0, 0x05, 1000, 100000);
             // Only this entry is passed over and slot 1 is still read. In the MBR the same type
             // empties the whole list, see DynamicEntryLeavesTheDiskToTheLdmReader.
             d.SetEntry(1000, 0, 0x42, 63, 100);
             d.SetEntry(1000, 1, 0x83, 200, 100);
         },
         {{1200, 100, FsType::kUnknown, ""}}},
        {"a protective entry in slot 1 is read as an MBR", 10000,
         [](SparseTestDisk& d) { d.SetEntry(0, 1, 0xEE, 1, 9999); },
         {{1, 9999, FsType::kUnknown, ""}}},
        {"a status byte other than 0x00 and 0x80 voids the table", 10000,
         [](SparseTestDisk& d) {
             d.SetEntry(0, 0, 0x83, 100, 100);
             // Slot 0 is valid by itself, so the empty result shows that one bad status byte also
             // discards the entries before it.
             d.SetEntry(0, 1, 0x83, 300, 100, 0x01);
         },
         {}},
        {"no signature, no table", 10000,
         [](SparseTestDisk& d) {
             d.SetEntry(0, 0, 0x83, 100, 100);
             d.Sector(0)[511] = 0;
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SparseTestDisk disk(c.diskSectors);
        c.build(disk);
        PartitionInfoList list;
        EXPECT_EQ(AnalyzePartitionTable(&disk, list), static_cast<int>(c.expected.size()));
        EXPECT_EQ(Records(list), c.expected);
        for (const auto& p : list) {
            // An ASSERT, because the next line dereferences the pointer. The device must span the
            // size finally listed, also where that was cut or taken from the volume.
            ASSERT_NE(p.device, nullptr);
            EXPECT_EQ(p.device->GetSectorCount(), p.sectorCount);
        }
    }
}

// One 0x42 entry in the MBR suppresses both the ordinary partition in slot 0 and the volume at
// sector 0. The second round breaks the signature and expects the same, so the entry counts even
// where the sector is no valid table.
TEST_F(MbrTable, DynamicEntryLeavesTheDiskToTheLdmReader) {
    for (bool signature : {true, false}) {
        SparseTestDisk disk(10000);
        disk.SetEntry(0, 0, 0x07, 100, 100);
        disk.SetEntry(0, 3, 0x42, 1000, 1000);
        disk.PutTestVolume(0, FsType::kFat16, 5000, "FLOPPY");
        if (!signature) disk.Sector(0)[510] = 0;
        PartitionInfoList list;
        EXPECT_EQ(AnalyzePartitionTable(&disk, list), 0);
        EXPECT_TRUE(list.empty());
    }
}

// A file system is listed twice when its size and its entry's differ by two
// cylinders (32130 sectors) or more: first with the table's size.
TEST_F(MbrTable, SizeMismatchListsThePartitionTwice) {
    struct SizeCase {
        std::int64_t claimed;
        std::vector<std::int64_t> counts;
    };
    // The entry says 2000000 throughout. A difference of 32129 still gives one record and 32130
    // gives two; the last row shows that a volume larger than its entry is treated alike.
    const std::vector<SizeCase> cases = {
        {1999999, {1999999}},
        {1900000, {2000000, 1900000}},
        {2000000 - 32129, {2000000 - 32129}},
        {2000000 - 32130, {2000000, 2000000 - 32130}},
        {2040000, {2000000, 2040000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.claimed);
        // Large enough for the biggest claim, 2048 + 2040000 = 2042048. On a smaller disk that
        // claim would be replaced by the table's size and the second record would not appear.
        SparseTestDisk disk(3000000);
        disk.SetEntry(0, 0, 0x07, 2048, 2000000);
        disk.PutTestVolume(2048, FsType::kFat32, c.claimed, "DATA");
        PartitionInfoList list;
        AnalyzePartitionTable(&disk, list);
        std::vector<Rec> expected;
        for (auto n : c.counts) expected.push_back({2048, n, FsType::kFat32, "DATA"});
        EXPECT_EQ(Records(list), expected);
    }
}

TEST_F(MbrTable, UnpartitionedMedium) {
    {
        SCOPED_TRACE("a boot sector that fails the table checks is a volume only");
        SparseTestDisk disk(5000);
        disk.PutTestVolume(0, FsType::kFat32, 4000, "STICK");
        // Offset 446 is the status byte of slot 0. The signature is set afterwards so that this
        // byte alone makes the table fail.
        disk.Sector(0)[446] = 0x29;  // a status byte no table has
        disk.SetSignature(0);
        PartitionInfoList list;
        AnalyzePartitionTable(&disk, list);
        EXPECT_EQ(Records(list), (std::vector<Rec>{{0, 4000, FsType::kFat32, "STICK"}}));
    }
    {
        SCOPED_TRACE("a boot sector that also passes as a table gives both readings");
        SparseTestDisk disk(5000);
        disk.PutTestVolume(0, FsType::kFat32, 4000, "STICK");
        // The status bytes are now acceptable, so the sector passes both ways; the whole-disk
        // volume comes before the table's entry.
        disk.SetEntry(0, 1, 0x0C, 100, 200);
        PartitionInfoList list;
        AnalyzePartitionTable(&disk, list);
        EXPECT_EQ(Records(list), (std::vector<Rec>{{0, 4000, FsType::kFat32, "STICK"}, {100, 200, FsType::kUnknown, ""}}));
    }
    {
        SCOPED_TRACE("a claimed size beyond the disk, or none, becomes the disk");
        // There is no entry to fall back on here, so an unusable claim becomes the disk's 5000
        // sectors.
        for (std::int64_t claimed : {std::int64_t{9000}, std::int64_t{0}, std::int64_t{-1}}) {
            SparseTestDisk disk(5000);
            disk.PutTestVolume(0, FsType::kFat16, claimed, "");
            PartitionInfoList list;
            AnalyzePartitionTable(&disk, list);
            EXPECT_EQ(Records(list), (std::vector<Rec>{{0, 5000, FsType::kFat16, ""}}));
        }
    }
}

// The entry is well formed, so only the failed read can explain the result, which is a count of 0
// and not a negative error value.
TEST_F(MbrTable, UnreadableSectorZeroGivesNothing) {
    SparseTestDisk disk(5000);
    disk.SetEntry(0, 0, 0x83, 100, 100);
    disk.unreadable.insert(0);
    PartitionInfoList list;
    EXPECT_EQ(AnalyzePartitionTable(&disk, list), 0);
}

TEST(MbrTableWithoutAnalysers, PartitionsStayUntyped) {
    // With no analyser registered (the storage layer alone) every partition
    // is listed with its table size and no file system.
    for (auto slot : {FsType::kNtfs, FsType::kFat32, FsType::kExFat})
        ASSERT_EQ(RegisterVolumeAnalyzer(slot, nullptr), nullptr) << "a test left an analyser registered";
    SparseTestDisk disk(100000);
    disk.SetEntry(0, 0, 0x07, 2048, 40000);
    // The same entry and volume give 39999 sectors, NTFS and "SYSTEM" in WalksTablesInOrder; here
    // the volume has no effect.
    disk.PutTestVolume(2048, FsType::kNtfs, 39999, "SYSTEM");
    PartitionInfoList list;
    AnalyzePartitionTable(&disk, list);
    EXPECT_EQ(Records(list), (std::vector<Rec>{{2048, 40000, FsType::kUnknown, ""}}));
}

}  // namespace
