// Run lists of each kind, FAT merging, the packed form and the stored forms.
#include <gtest/gtest.h>

#include <vector>

#include "engine/CMemoryRSData.h"
#include "engine/CRSException.h"
#include "engine/IDataRunList.h"
#include "engine/PackedDataRuns.h"
#include "engine/RSStreamIO.h"

namespace {

using Runs = std::vector<DataRun>;
// Goes in the start field of a run to mark it sparse; the length beside it still counts.
constexpr std::int64_t S = DataRun::kSparse;

// Runs go in one at a time through AddRun, so a run that has already merged can grow again: {10,
// 1} and {11, 1} become {10, 2}, whose end 12 is where {12, 2} starts, giving {10, 4}. A run
// adjoins when its start equals the last run's start plus its length.
TEST(FatRunList, MergesOnlyRunsThatAdjoinANonSparseRun) {
    struct Case {
        const char* what;
        Runs added;
        Runs held;
    };
    // The two INT64_MAX cases sit on either side of the overflow limit. INT64_MAX - 1 plus length
    // 1 is exactly INT64_MAX, so the next run adjoins and the lengths add to 2. 1 plus INT64_MAX
    // does not fit, so the run is appended instead.
    const Case cases[] = {
        {"adjoining runs merge", {{100, 5}, {105, 3}}, {{100, 8}}},
        {"a gap keeps two runs", {{100, 5}, {106, 3}}, {{100, 5}, {106, 3}}},
        {"a sparse last run never grows", {{S, 4}, {3, 2}}, {{S, 4}, {3, 2}}},
        {"a chain of three adjoining runs", {{10, 1}, {11, 1}, {12, 2}}, {{10, 4}}},
        {"merging resumes after a jump", {{10, 2}, {50, 1}, {51, 1}}, {{10, 2}, {50, 2}}},
        {"a run ending at INT64_MAX does not overflow", {{INT64_MAX - 1, 1}, {INT64_MAX, 1}}, {{INT64_MAX - 1, 2}}},
        {"a sum that would overflow appends", {{1, INT64_MAX}, {1, 1}}, {{1, INT64_MAX}, {1, 1}}},
    };
    for (const Case& c : cases) {
        CFATDataRunList list;
        for (const DataRun& r : c.added) list.AddRun(r);
        EXPECT_EQ(list.Runs(), c.held) << c.what;
        EXPECT_EQ(list.GetKind(), kRunListFat);
    }
}

// 105 is just where the first run ends, so AddRun on the FAT list would merge here.
// AddRunFromValues appends the pair as it stands, and on a raw list AddRun does so too.
TEST(RunList, AddRunFromValuesNeverMergesEvenOnAFatList) {
    CFATDataRunList fat;
    fat.AddRunFromValues(100, 5);
    fat.AddRunFromValues(105, 3);
    EXPECT_EQ(fat.GetRunCount(), 2u);
    CRAWDataRunList raw;
    raw.AddRun({100, 5});
    raw.AddRun({105, 3});
    EXPECT_EQ(raw.GetRunCount(), 2u);
}

// An empty list gives null from GetFirstRun and is at its end at once. On a filled list the cursor
// reaches the end only when GetNextRun returns null, and further calls keep returning null.
TEST(RunList, CursorWalksEveryRunThenStopsAtTheEnd) {
    CNoneResidentNTFSDataRunList list;
    EXPECT_EQ(list.GetFirstRun(), nullptr);
    EXPECT_TRUE(list.IsEnd());
    list.AddRun({1, 2});
    list.AddRun({S, 3});
    Runs seen;
    for (const DataRun* r = list.GetFirstRun(); r; r = list.GetNextRun()) seen.push_back(*r);
    EXPECT_EQ(seen, list.Runs());
    EXPECT_TRUE(list.IsEnd());
    EXPECT_EQ(list.GetNextRun(), nullptr);
    list.Clear();
    EXPECT_EQ(list.GetRunCount(), 0u);
    EXPECT_EQ(list.GetFirstRun(), nullptr);
}

TEST(PackedDataRuns, PackUnpackKeepsRunsAndResidentOffset) {
    CFATDataRunList fat;
    fat.AddRun({1000, 16});
    fat.AddRun({S, 16});
    fat.AddRun({900, 8});
    auto packed = PackedDataRuns::Pack(&fat);
    ASSERT_TRUE(packed);
    // Starts are stored as signed differences from the last non-sparse run. 1000 needs two bytes,
    // so with header and length byte that pair takes 4; the sparse run has no start and takes 2;
    // 900 - 1000 = -100 fits one byte and takes 3.
    EXPECT_EQ(packed->GetEncodedLength(), 10);  // 4 + 2 + 3 bytes of pairs and the 0 byte
    auto back = packed->Unpack();
    ASSERT_TRUE(back);
    // The packed form does not keep the FAT kind: whatever has no resident offset comes back as a
    // non-resident NTFS list, so only the runs are compared with the source.
    EXPECT_EQ(back->GetKind(), kRunListNtfsNonResident);
    EXPECT_EQ(back->Runs(), fat.Runs());

    CResidentNTFSDataRunList resident;
    resident.SetRun(123456, 1, 0x98);
    auto packedResident = PackedDataRuns::Pack(&resident);
    ASSERT_TRUE(packedResident);
    EXPECT_EQ(packedResident->GetResidentOffset(), 0x98);
    auto residentBack = packedResident->Unpack();
    ASSERT_TRUE(residentBack);
    EXPECT_EQ(residentBack->GetKind(), kRunListNtfsResident);
    EXPECT_EQ(residentBack->IsResident(), 1);
    EXPECT_EQ(residentBack->GetResidentOffset(), 0x98);
    EXPECT_EQ(residentBack->Runs(), resident.Runs());
}

TEST(PackedDataRuns, NothingToPackGivesNull) {
    CRAWDataRunList empty;
    EXPECT_EQ(PackedDataRuns::Pack(&empty), nullptr);
    EXPECT_EQ(PackedDataRuns::Pack(nullptr), nullptr);
}

TEST(PackedDataRuns, StoredFormRoundTripsAndLaysOutItsFields) {
    CNoneResidentNTFSDataRunList list;
    list.AddRun({0x20, 0x10});
    auto packed = PackedDataRuns::Pack(&list);
    ASSERT_TRUE(packed);
    CMemoryRSData out;
    packed->Save(out);
    // A little-endian byte count of 4, the pairs with their closing 0, then the resident offset in
    // two bytes. Header 0x11 announces one length byte (0x10) and one start byte (0x20).
    const std::vector<std::uint8_t> expected = {4, 0, 0, 0, 0x11, 0x10, 0x20, 0x00, 0, 0};
    EXPECT_EQ(out.Bytes(), expected);

    CMemoryRSData in(out.Bytes());
    auto loaded = PackedDataRuns::Load(in);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, *packed);
    // Load must use up exactly what Save wrote, or whatever is stored next would be read from the
    // wrong place.
    EXPECT_EQ(in.Remaining(), 0u);
}

TEST(PackedDataRuns, DamagedStoredFormsFailOrStayInsideTheirBytes) {
    // Count claims more than is there, a negative count, a count beyond the
    // limit, and a cut resident offset: each raises, none allocates the claim.
    const std::vector<std::vector<std::uint8_t>> failing = {
        {10, 0, 0, 0, 0x11, 0x10},
        {0xFF, 0xFF, 0xFF, 0xFF, 0, 0},
        {0xFF, 0xFF, 0xFF, 0x7F, 0x11},
        {1, 0, 0, 0, 0x00, 0x98},
    };
    // In the last form the count of 1 takes the 0x00, which leaves only 0x98 for the two-byte
    // offset.
    for (const auto& bytes : failing) {
        CMemoryRSData in(bytes);
        EXPECT_THROW(PackedDataRuns::Load(in), CRSException);
    }
    // A stored array without its terminating 0 loads and unpacks within its bytes.
    CMemoryRSData in({3, 0, 0, 0, 0x11, 0x02, 0x03, 0, 0});
    // The three bytes decode to length 2 at start 3; the end of the array then stops the decoding
    // as a 0 byte would.
    auto loaded = PackedDataRuns::Load(in);
    ASSERT_TRUE(loaded);
    auto runs = loaded->Unpack();
    ASSERT_TRUE(runs);
    EXPECT_EQ(runs->Runs(), (Runs{{3, 2}}));
    // A count of 0 loads as an object without bytes, which unpacks to null.
    CMemoryRSData zero({0, 0, 0, 0, 0, 0});
    auto none = PackedDataRuns::Load(zero);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->Unpack(), nullptr);
}

TEST(RunList, StoredFormsRoundTripPerKind) {
    CRAWDataRunList raw;
    // Values no real run would have show that the stored form keeps all 64 bits and their sign,
    // without checking them.
    raw.AddRunFromValues(-1, 0);
    raw.AddRunFromValues(INT64_MAX, INT64_MIN);
    CResidentNTFSDataRunList resident;
    resident.SetRun(77, 1, 0x1F0);

    CMemoryRSData out;
    raw.Save(out);
    resident.Save(out);
    // Each list writes a 4-byte count and 16 bytes for each run. The resident list adds its offset
    // in 4 bytes, unlike the packed form's two.
    EXPECT_EQ(out.Bytes().size(), (4u + 32u) + (4u + 16u + 4u));

    // Both lists come from one stream in the order they were saved, so the second loads correctly
    // only if the first stops at its own end.
    CMemoryRSData in(out.Bytes());
    CRAWDataRunList rawBack;
    rawBack.Load(in);
    CResidentNTFSDataRunList residentBack;
    residentBack.Load(in);
    EXPECT_EQ(rawBack.Runs(), raw.Runs());
    EXPECT_EQ(residentBack.Runs(), resident.Runs());
    EXPECT_EQ(residentBack.GetResidentOffset(), 0x1F0);
}

TEST(RunList, StoredFormWithBadCountFails) {
    const std::vector<std::vector<std::uint8_t>> failing = {
        {0xFF, 0xFF, 0xFF, 0xFF},               // negative count
        {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3},      // count far beyond the data
        {2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},  // second half of a run missing
    };
    for (const auto& bytes : failing) {
        CMemoryRSData in(bytes);
        CNoneResidentNTFSDataRunList list;
        EXPECT_THROW(list.Load(in), CRSException);
    }
}

TEST(NoneResidentList, DecodeMappingPairsReportsDamage) {
    CNoneResidentNTFSDataRunList list;
    const std::uint8_t good[] = {0x11, 0x04, 0x64, 0x00};
    EXPECT_EQ(list.DecodeMappingPairs(good, sizeof good), 1);
    const std::uint8_t bad[] = {0x11, 0x02, 0x0A, 0x9F};
    // The bad array first yields {10, 2}; then 0x9F announces 15 length bytes and 9 start bytes
    // that are not there, hence the 0. The second call appends to the first one's runs but counts
    // starts from zero again, giving 10 and not 110.
    EXPECT_EQ(list.DecodeMappingPairs(bad, sizeof bad), 0);
    // The runs before the damage stay appended.
    EXPECT_EQ(list.Runs(), (Runs{{100, 4}, {10, 2}}));
}

}  // namespace
