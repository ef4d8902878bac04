// The searched-partition record, the carved-file store, the cluster-use test
// and the name held in a recycle-bin information file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/CMemoryRSData.h"
#include "engine/CRSException.h"
#include "engine/builder/RecycleBin.h"
#include "engine/search/CClusterUseBitMap.h"
#include "engine/search/CRawFileStore.h"
#include "engine/search/CSearchedPartitionInfo.h"
#include "engine/search/OutsideChosenPartitions.h"
#include "tests/engine/scan/ScanFakes.h"

// 0 and 4100, which is 8 * 512 + 4, fall back to 512. A negative size such as -512 is held as
// given, so a reader of this value cannot rely on its sign.
TEST(SearchedPartitionInfo, BytesPerSectorFallsBackTo512) {
    struct Case {
        std::int32_t given;
        std::int32_t held;
    };
    for (const Case& c : {Case{0, 512}, Case{4100, 512}, Case{4096, 4096}, Case{1024, 1024}, Case{-512, -512}})
        EXPECT_EQ(CSearchedPartitionInfo(c.given).GetBytesPerSector(), c.held) << c.given;
}

TEST(SearchedPartitionInfo, SavedRecordGivesBackEverySavedField) {
    // The values are chosen to show lost bits: the cluster base needs more than 32 bits, the start
    // sector and reserved value are negative, and 0.8125 is exact in binary, so comparing it with
    // == is sound.
    CSearchedPartitionInfo saved(4096);
    saved.SetType(FsType::kFat32);
    saved.SetSectorsPerCluster(64);
    saved.SetClusterBaseSector(0x123456789A);
    saved.SetStartSector(-7);
    saved.typeMatchCount = 11;
    saved.confirmationCount = 0x7000000000000001;
    saved.SetReserved(-3);
    saved.SetTotalSectors(999999);
    saved.evidenceScore = 42;
    saved.score = 0.8125;
    saved.wholeDeviceMark = 1;
    saved.selected = 1;
    CMemoryRSData stream;
    saved.Save(&stream);
    ASSERT_EQ(stream.Bytes().size(), CSearchedPartitionInfo::kRecordSize);
    // Field offsets of the record.
    EXPECT_EQ(stream.Bytes()[4], 64);
    // The lowest byte of 0x123456789A comes first, so the record is little-endian. Byte 39 is then
    // the top byte, 0x70, of the 64-bit confirmation count that starts at offset 32.
    EXPECT_EQ(stream.Bytes()[8], 0x9A);
    EXPECT_EQ(stream.Bytes()[39], 0x70);
    EXPECT_EQ(stream.Bytes()[73], 0x10);  // 4096 at offset 72

    CMemoryRSData in(stream.Bytes());
    // Built with the default sector size, so the 4096 read back below can only come from the
    // stream.
    CSearchedPartitionInfo loaded;
    loaded.Load(&in);
    EXPECT_EQ(loaded.GetType(), FsType::kFat32);
    EXPECT_EQ(loaded.GetSectorsPerCluster(), 64);
    EXPECT_EQ(loaded.GetClusterBaseSector(), 0x123456789A);
    EXPECT_EQ(loaded.GetStartSector(), -7);
    EXPECT_EQ(loaded.typeMatchCount, 11);
    EXPECT_EQ(loaded.confirmationCount, 0x7000000000000001);
    EXPECT_EQ(loaded.GetReserved(), -3);
    EXPECT_EQ(loaded.GetTotalSectors(), 999999);
    EXPECT_EQ(loaded.evidenceScore, 42);
    EXPECT_EQ(loaded.score, 0.8125);
    EXPECT_EQ(loaded.selected, 1);
    EXPECT_EQ(loaded.GetBytesPerSector(), 4096);
    // The mark was set to 1 before saving but comes back as 0: it is not carried by the record,
    // and neither is a search controller. Code that loads a record has to set both again if it
    // needs them.
    EXPECT_EQ(loaded.wholeDeviceMark, 0);
    EXPECT_EQ(loaded.GetSearchController(), nullptr);

    // A record cut short raises the stream's error.
    CMemoryRSData cut(std::vector<std::uint8_t>(stream.Bytes().begin(), stream.Bytes().end() - 1));
    // One missing byte is enough to make Load throw. What the object holds after that is not
    // checked, so do not rely on it.
    CSearchedPartitionInfo partial;
    EXPECT_THROW(partial.Load(&cut), CRSException);
}

// The end is start plus total, the first sector behind the partition. INT64_MAX - 10 plus 10 just
// fits; plus 11 is one too many, and the call answers false instead of wrapping to a negative
// sector.
TEST(SearchedPartitionInfo, EndSectorRefusesSumsPast64Bits) {
    CSearchedPartitionInfo p;
    p.SetStartSector(INT64_MAX - 10);
    p.SetTotalSectors(10);
    std::int64_t end = 0;
    EXPECT_TRUE(p.GetEndSector(&end));
    EXPECT_EQ(end, INT64_MAX);
    p.SetTotalSectors(11);
    EXPECT_FALSE(p.GetEndSector(&end));
}

TEST(RawFileStore, BucketsByStartSectorAndKeepsEveryRecordInOrder) {
    CRawFileStore store;
    auto make = [](std::int64_t sector, int type) {
        auto r = std::make_unique<CRawFileInfo>();
        r->startSector = sector;
        r->typeId = type;
        return r;
    };
    // This sector lies 4096 steps of 0x10000 behind the first record and lands in the same bucket
    // 1. The lookups below thus show that records sharing a bucket are still told apart by their
    // full start sector.
    const std::int64_t far = 0x10000 + (std::int64_t{1} << 28);
    EXPECT_EQ(CRawFileStore::BucketOf(0x10000), 1u);
    EXPECT_EQ(CRawFileStore::BucketOf(0x20000), 2u);
    EXPECT_EQ(CRawFileStore::BucketOf(far), 1u);
    store.Add(make(0x10000, 1));
    store.Add(make(0x20000, 2));
    store.Add(make(far, 3));
    store.Add(make(0x20000, 4));  // same start: replaces in the index, both listed
    // A null record is ignored: the count stays at 4.
    store.Add(nullptr);
    EXPECT_EQ(store.GetCount(), 4);
    EXPECT_EQ(store.FindByStartSector(0x10000)->GetTypeId(), 1);
    EXPECT_EQ(store.FindByStartSector(far)->GetTypeId(), 3);
    // The lookup finds the later of the two records with this start, while the walk below still
    // lists both in the order they were added.
    EXPECT_EQ(store.FindByStartSector(0x20000)->GetTypeId(), 4);
    EXPECT_EQ(store.FindByStartSector(0x10001), nullptr);
    std::vector<int> walked;
    auto* it = store.GetIterator();
    // First() has to come before the walk. Once IsDone() is true, Current() answers null rather
    // than the last record.
    for (it->First(); !it->IsDone(); it->Next()) walked.push_back(it->Current()->GetTypeId());
    EXPECT_EQ(walked, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(it->Current(), nullptr);
}

TEST(RawFileStore, PastItsLimitRecordsAreLeftOutAndCounted) {
    CRawFileStore store;
    store.SetLimit(2);
    std::vector<bool> kept;
    for (std::int64_t sector : {5, 9, 12, 40}) {
        auto r = std::make_unique<CRawFileInfo>();
        r->startSector = sector;
        // The address is taken before the move, as r is empty afterwards. It is only compared,
        // never followed, because a record that was left out need not exist any more.
        const CRawFileInfo* made = r.get();
        kept.push_back(store.Add(std::move(r)) == made);
    }
    EXPECT_EQ(kept, (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(store.GetCount(), 2);
    EXPECT_EQ(store.GetLeftOut(), 2);
    // With a limit of 2, sectors 5 and 9 are kept while 12 and 40 are counted as left out. Only
    // the first of those is remembered by its sector, and neither can be found.
    EXPECT_EQ(store.GetFirstLeftOutSector(), 12);
    EXPECT_NE(store.FindByStartSector(9), nullptr);
    EXPECT_EQ(store.FindByStartSector(12), nullptr);
}

TEST(ClusterUseBitMap, AnswersUsedOutsideTheClustersAndTheBitInside) {
    const std::vector<bool> bits = {true, false, true, false};
    ClusterBitmapInfo info;
    // Four clusters of 8 sectors from sector 100 cover sectors 100 to 131. Sector 108 is in
    // cluster (108 - 100) / 8 = 1, which is free; 99 and 132 fall outside and count as used.
    info.Set(&bits, 100, 8, 4);
    CClusterUseBitMap map(info);
    struct Case {
        std::uint64_t sector;
        int used;
    };
    for (const Case& c : {Case{0, 1}, Case{99, 1}, Case{100, 1}, Case{107, 1}, Case{108, 0}, Case{115, 0},
                          Case{116, 1}, Case{124, 0}, Case{131, 0}, Case{132, 1}, Case{~0ull, 1}})
        EXPECT_EQ(map.IsClusterUsed(c.sector), c.used) << c.sector;

    ClusterBitmapInfo none;
    none.Set(&bits, 100, 8, 0);
    // With no clusters at all the rule for outside sectors does not apply: sector 0 counts as
    // free.
    EXPECT_EQ(CClusterUseBitMap(none).IsClusterUsed(0), 0);
    // More clusters claimed than bits held: the missing ones count as used.
    ClusterBitmapInfo shortBits;
    // Sector 50 is cluster 50, inside the 100 claimed but behind the 4 bits held.
    shortBits.Set(&bits, 0, 1, 100);
    EXPECT_EQ(CClusterUseBitMap(shortBits).IsClusterUsed(50), 1);
}

namespace {

// Writes the text as little-endian UTF-16 into zeroed bytes. The loop tests the index of each
// unit's second byte, so text that does not fit is cut at a whole unit and nothing is written past
// the end.
std::vector<std::uint8_t> InfoBytes(std::size_t at, const std::u16string& text, std::size_t size = 1024) {
    std::vector<std::uint8_t> bytes(size, 0);
    for (std::size_t i = 0; i < text.size() && at + 2 * i + 1 < size; ++i) {
        bytes[at + 2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
        bytes[at + 2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
    return bytes;
}

}  // namespace

TEST(RecycleInfoName, FindsTheNameAfterTheLastBackslashOfADrivePath) {
    struct Case {
        std::string what;
        std::vector<std::uint8_t> bytes;
        std::optional<std::string> name;
    };
    // A name that runs to the last of the 512 units.
    const std::u16string tail = u"C:\\r\\é.docxxx";
    // The 13 units take 26 bytes, so the text starts at byte 998 and fills the buffer to its last
    // byte. No zero ends the name; the parser has to stop at the end of the buffer.
    std::vector<std::uint8_t> full = InfoBytes(1024 - 2 * tail.size(), tail);
    // The paths start at byte 0, 24, 28 or 998, so the result must not depend on one fixed offset.
    // A name needs a drive path before its last backslash; otherwise the answer is no value, not
    // an empty name.
    const Case cases[] = {
        {"version 2 record", InfoBytes(28, u"C:\\Users\\x\\Desktop\\report.doc"), "report.doc"},
        {"no drive path before the backslash", InfoBytes(24, u"no drive\\path.txt"), std::nullopt},
        {"colon only after the last backslash", InfoBytes(24, u"x\\y\\C:"), std::nullopt},
        {"no backslash at all", InfoBytes(24, u"C:report.doc"), std::nullopt},
        {"nothing after the backslash", InfoBytes(24, u"D:\\"), std::nullopt},
        {"name reaching the end of the buffer", full, "é.docxxx"},
        {"unpaired surrogate becomes _", InfoBytes(0, u"E:\\a\xD800" u"b"), "a_b"},
        {"short content reads as zeros", InfoBytes(0, u"C:\\d\\f.txt", 40), "f.txt"},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseRecycleInfoName(c.bytes), c.name) << c.what;
}

TEST(RecycleBinNames, FoldersInfoAndDataEntries) {
    struct Case {
        const char* name;
        bool folder;
        int bin, info, data;
    };
    // The three answers do not exclude each other: the folder "$RECYCLE.BI0" is both a bin and a
    // data entry. Bin names match in either case but only for folders, while the "$I" of an
    // information file must be upper case. "$R" alone, "$Repair" and "$RmMetadata" begin like data
    // entries and are still not taken for them.
    const Case cases[] = {
        {"Recycled", true, 1, 0, 0},        {"$recycle.bin", true, 1, 0, 0},  {"RECYCLER", true, 1, 0, 0},
        {"$RECYCLE.BI0", true, 1, 0, 1},    {"Recycled", false, 0, 0, 0},     {"$RmMetadata", false, 0, 0, 0},
        {"$Repair", false, 0, 0, 0},        {"$R", false, 0, 0, 0},           {"$R1A2B3C.doc", false, 0, 0, 1},
        {"#R12", false, 0, 0, 1},           {"$I1A2B3C.doc", false, 0, 1, 0}, {"$i1A2B3C.doc", false, 0, 0, 0},
        {"I", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CFileNode node;
        node.SetProperties(scan_test::Props(c.name, c.folder, false));
        EXPECT_EQ(IsRecycleBinFolder(&node), c.bin) << c.name;
        EXPECT_EQ(IsRecycleBinInfoFile(&node), c.info) << c.name;
        EXPECT_EQ(IsRecycleBinDataFile(&node), c.data) << c.name;
    }
}

// Used here means inside a chosen partition, so that a scan for free space passes over it. The
// first partition covers 2048 to 3047, the second 10000 to 10499. With scale 8 the asked sector is
// divided first: 3048 * 8 becomes 3048, just behind the first partition.
TEST(OutsideChosenPartitions, OnlySectorsOfAChosenPartitionCountAsUsed) {
    CSearchedPartitionInfo first(512), second(512);
    first.SetStartSector(2048);
    first.SetTotalSectors(1000);
    second.SetStartSector(10000);
    second.SetTotalSectors(500);
    struct Case {
        std::int64_t scale;
        std::uint64_t asked;
        int used;
    } cases[] = {
        {1, 0, 0}, {1, 2047, 0}, {1, 2048, 1}, {1, 3047, 1}, {1, 3048, 0},  // the first partition's edges
        {1, 10499, 1}, {1, 10500, 0}, {1, 200000, 0},                       // the second, and space behind
        {8, 2048 * 8, 1}, {8, 3048 * 8, 0},                                 // asked in inner sectors
    };
    for (const Case& c : cases) {
        OutsideChosenPartitions outside(c.scale);
        outside.Add(first);
        outside.Add(second);
        EXPECT_EQ(outside.IsClusterUsed(c.asked), c.used) << c.asked << " scale " << c.scale;
    }
}

// Where a carved file's sectors first meet a used cluster: the answer of the
// sector-by-sector test, found by the bitmap's runs and the partitions' starts.
TEST(ClusterUse, FirstUsedSectorOfASpanIsWhereTheSectorTestFirstSaysUsed) {
    // From sector 100 on this gives used 100 to 107, free 108 to 123, used 124 to 139 and free 140
    // to 163.
    const std::vector<bool> bits = {true, false, false, true, true, false, false, false};
    ClusterBitmapInfo info;
    info.Set(&bits, 100, 8, 8);  // clusters of 8 sectors from sector 100; 164 on past the clusters
    CClusterUseBitMap map(info);
    CSearchedPartitionInfo first(512), second(512);
    first.SetStartSector(2048);
    first.SetTotalSectors(1000);
    second.SetStartSector(10000);
    second.SetTotalSectors(500);
    // Both hold the same partitions; the second is asked in sectors an eighth of the size.
    OutsideChosenPartitions outside(1), scaled(8);
    for (OutsideChosenPartitions* o : {&outside, &scaled}) {
        o->Add(first);
        o->Add(second);
    }
    // The end is exclusive and is itself the answer when nothing in the span is used: 108 to 123
    // gives 123, while 108 to 124 gives 124 for the same reason, as sector 124 is no longer asked.
    struct Case {
        IIsClusterUsed* test;
        std::uint64_t first, end, expected;
    } cases[] = {
        {&map, 50, 60, 50},        // below the clusters
        {&map, 100, 200, 100},     // in a used cluster
        {&map, 108, 124, 124},     // two free clusters, then a used one
        {&map, 108, 123, 123},     // ends before it
        {&map, 110, 1000, 124},
        {&map, 140, 1000, 164},    // free to the end of the clusters
        {&map, 140, 150, 150},
        {&map, 140, ~0ull, 164},
        {&outside, 0, 5000, 2048}, // runs into the first partition
        {&outside, 0, 2048, 2048}, // ends where it starts
        {&outside, 2500, 2600, 2500},
        {&outside, 3048, 20000, 10000},
        {&outside, 10500, ~0ull, ~0ull},
        {&scaled, 0, 2048 * 8 + 1, 2048 * 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.test->FirstUsedSector(c.first, c.end), c.expected) << c.first << ".." << c.end;
        // The same as asking sector by sector, where that is short enough.
        if (c.end - c.first < 100000) {
            // The qualified name skips the override and runs the base class's own version, so the
            // two ways of finding the sector are held against each other. A change to an override
            // must keep them equal. Spans up to ~0ull are left out, as walking them would not end
            // in reasonable time.
            EXPECT_EQ(c.test->IIsClusterUsed::FirstUsedSector(c.first, c.end), c.expected);
        }
    }
}
