// The metadata detectors of the NTFS deep search, on hand-made sectors:
// image hits of $AttrDef and $UpCase, $LogFile restart and log pages, $MFT
// groups, and how each finisher counts a candidate's hits.
#include "fs/ntfs/NtfsAttrDefImage.h"
#include "fs/ntfs/NtfsImageDetectors.h"
#include "fs/ntfs/NtfsImageHits.h"
#include "fs/ntfs/NtfsLogFileDetector.h"
#include "fs/ntfs/NtfsMftDetector.h"
#include "fs/ntfs/NtfsRecord.h"
#include "fs/ntfs/NtfsUpCaseImage.h"

#include "tests/fs/ntfs/NtfsDeepTestRecords.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace ntfstest;

namespace {

// The three candidate fields these tests compare, copied out so that whole sets can be checked
// against a literal list.
struct Held {
    std::int64_t base;
    std::int32_t spc;
    std::int32_t flags;
    bool operator==(const Held&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the fields in failure
// messages.
void PrintTo(const Held& h, std::ostream* os) { *os << "{" << h.base << ", " << h.spc << ", " << h.flags << "}"; }

// Keeps the set's own iteration order, so an expected list with several candidates must be written
// in that order.
std::vector<Held> Contents(const NtfsCandidateSet& set) {
    std::vector<Held> out;
    for (const auto& [key, c] : set.Entries())
        out.push_back({c->GetClusterBaseSector(), c->GetSectorsPerCluster(), c->evidenceFlags});
    return out;
}

// offset + size must lie inside the image; nothing here checks it.
ByteVec Slice(ntfs::Bytes image, std::size_t offset, std::size_t size = 512) {
    return ByteVec(image.begin() + offset, image.begin() + offset + size);
}

constexpr NtfsDeviceGeometry kDevice{100000, 512};

TEST(NtfsAttrDefDetector, HitsOnlySectorsEqualToATableSector) {
    const ntfs::Bytes image = GetNTFSAttrDefImage();
    // 2560 bytes are five 512-byte rows, which the slices and the row loop below rely on, so a
    // different size ends the test.
    ASSERT_EQ(image.size(), 2560u);
    CNTFSAttrDefDetector d;
    const ByteVec third = Slice(image, 1024);
    ByteVec changed = third;
    changed[300] ^= 1;
    EXPECT_EQ(d.TestSector(500, third), 1);
    EXPECT_EQ(d.TestSector(501, changed), 0);
    EXPECT_EQ(d.TestSector(502, ByteVec(third.begin(), third.end() - 1)), 0);  // shorter than a sector
    EXPECT_EQ(d.TestSector(503, ByteVec(512, 0)), 0);
    // One range of one sector shows that the misses at 501 to 503 left no trace. This has to be
    // checked before the loop below, which adds hits at 600.
    EXPECT_EQ(d.Hits().Ranges(), (std::vector<ImageHitRange>{{500, 1}}));
    // Every row, each with one byte changed at either end and either side of
    // where the comparison's head ends: no hit.
    for (std::size_t row = 0; row < 5; ++row)
        for (const std::size_t at : {0u, 7u, 8u, 511u}) {
            ByteVec one = Slice(image, row * 512);
            EXPECT_EQ(d.TestSector(600, one), 1) << "row " << row;
            one[at] ^= 0x20;
            EXPECT_EQ(d.TestSector(601, one), 0) << "row " << row << " byte " << at;
        }
}

TEST(NtfsUpCaseDetector, EveryRowIsAHitAndAZeroSectorIsNot) {
    CNTFSUpCaseDetector d;
    EXPECT_EQ(d.TestSector(0, ByteVec(512, 0)), 0);
    // Each row goes to the sector after the previous one, so the 256 hits must join into a single
    // range starting at 1000.
    for (std::size_t row = 0; row < kNtfsUpCaseRows; ++row)
        EXPECT_EQ(d.TestSector(1000 + static_cast<std::int64_t>(row), ByteVec(GetNTFSUpCaseRow(row).begin(),
                                                                                GetNTFSUpCaseRow(row).end())),
                  1)
            << "row " << row;
    EXPECT_EQ(d.Hits().Ranges(), (std::vector<ImageHitRange>{{1000, 256}}));
    ByteVec wrongRow(GetNTFSUpCaseRow(3).begin(), GetNTFSUpCaseRow(3).end());
    // Byte 1 is the high byte of the row's first little-endian entry. Row 3 starts with U+0300, so
    // a 4 there sends the comparison to row 4, whose contents differ.
    wrongRow[1] = 4;  // names row 4, holds row 3
    EXPECT_EQ(d.TestSector(2000, wrongRow), 0);
}

TEST(NtfsUpCaseImage, HoldsTheOlderFormattersMappings) {
    const ntfs::Bytes image = GetNTFSUpCaseImage();
    ASSERT_EQ(image.size(), kNtfsUpCaseImageSize);
    // Entry c is the 16-bit little-endian value at byte 2 * c; for 0x61 that is bytes 194 and 195.
    auto upper = [&](std::size_t c) { return static_cast<std::uint16_t>(image[2 * c] | image[2 * c + 1] << 8); };
    struct Case { std::uint16_t from, to; };
    // The pairs that map to themselves matter as much as the others: U+0180 and U+01F9 have
    // capitals in later Unicode, but this table must leave them alone. 0xFF to 0x178 checks a
    // result outside the row of its source.
    for (const Case c : {Case{0x61, 0x41}, {0x7A, 0x5A}, {0xE9, 0xC9}, {0xF7, 0xF7}, {0xFF, 0x178}, {0x101, 0x100},
                         {0x1C6, 0x1C4}, {0x180, 0x180}, {0x1F9, 0x1F9}, {0xB5, 0xB5}, {0x3B1, 0x391}, {0x430, 0x410},
                         {0x451, 0x401}, {0x561, 0x531}, {0x1E01, 0x1E00}, {0xFF41, 0xFF21}, {0x41, 0x41}, {0x4E00, 0x4E00}})
        EXPECT_EQ(upper(c.from), c.to) << std::hex << c.from;
    int differing = 0;
    // Counts the characters that have a different upper case. The bounds catch a table that is
    // mostly identity or shifted as a whole, which the few samples above could miss.
    for (std::size_t c = 0; c < 65536; ++c) differing += upper(c) != c;
    EXPECT_GT(differing, 600);
    EXPECT_LT(differing, 700);
    // Byte 1 of each row names the row.
    for (std::size_t row = 0; row < kNtfsUpCaseRows; ++row) EXPECT_EQ(GetNTFSUpCaseRow(row)[1], row);
}

TEST(NtfsImageHits, RangesGrowAtTheirEndAndCountEachCoveredSectorOnce) {
    ImageHitList hits;
    // A sector lengthens a range only if it comes directly after that range's end. Ranges stay in
    // the order they were opened, so 5 comes last, and they may overlap, as {10, 4} and {12, 1}
    // do.
    for (std::int64_t s : {10, 11, 12, 20, 13, 21, 12, 5}) hits.AddHitSector(s);
    // 13 lengthens {10, 3}; 21 lengthens {20, 1}; 12 again opens {12, 1}.
    EXPECT_EQ(hits.Ranges(), (std::vector<ImageHitRange>{{10, 4}, {20, 2}, {12, 1}, {5, 1}}));
    struct Case {
        const char* what;
        std::vector<NtfsExtent> runs;
        std::int64_t base;
        std::int32_t spc;
        std::int64_t count;
    };
    // The hits cover seven distinct sectors: 5, 10 to 13, 20 and 21. Sector 12 lies in two ranges
    // but counts once, so the run over 11 and 12 gives 2. The second of the two runs covers 13 to
    // 22 and finds 13, 20 and 21.
    const Case cases[] = {
        {"one run over everything", {{0, 0, 4}}, 0, 8, 4 + 2 + 1},
        {"run inside a range", {{11, 0, 2}}, 0, 1, 2},
        {"cluster base moves the run", {{1, 0, 1}}, 12, 8, 2},  // sectors 20..27
        {"sparse run counts nothing", {{-1, 0, 100}}, 0, 1, 0},
        {"two runs", {{5, 0, 1}, {13, 1, 10}}, 0, 1, 1 + 1 + 2},
        {"LCN beyond 64 bits", {{INT64_MAX / 4, 0, 1}}, 0, 8, 0},
        {"length beyond 64 bits", {{0, 0, INT64_MAX / 2}}, 0, 8, 0},
    };
    for (const auto& c : cases) {
        CNTFSRunList runs;
        for (const auto& e : c.runs) runs.Append(e);
        // A run whose sector numbers do not fit in 64 bits must count as 0 rather than wrap round
        // into a range.
        EXPECT_EQ(hits.CountRunSectorsInHits(runs, c.base, c.spc), c.count) << c.what;
    }
}

TEST(NtfsImageHits, StopsOpeningRangesAtTheLimit) {
    ImageHitList hits;
    // Even sectors never touch, so each one needs a range of its own and the last ten find the
    // list full.
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(ImageHitList::kMaxRanges) + 10; ++i)
        hits.AddHitSector(2 * i);
    EXPECT_EQ(hits.Ranges().size(), ImageHitList::kMaxRanges);
    hits.AddHitSector(1);  // still lengthens an open range
    EXPECT_EQ(hits.Ranges().front().length, 2);
    // INT64_MAX follows no range, so it would need a new one, and the full list must not grow.
    hits.AddHitSector(INT64_MAX);
    EXPECT_EQ(hits.Ranges().size(), ImageHitList::kMaxRanges);
}

TEST(NtfsRestartPage, NeedsSignatureClientNameAndEveryStride) {
    struct Case { const char* what; std::function<void(ByteVec&)> change; bool valid; };
    // A 4096-byte page has eight 512-byte strides, each ending in a two-byte check word. Bytes 511
    // and 510 + 512 * 7 = 4094 damage the first and the last, so a check that skips either one
    // fails here.
    const Case cases[] = {
        {"unchanged", [](ByteVec&) {}, true},
        {"one byte short", [](ByteVec& p) { p.pop_back(); }, false},
        {"record page signature", [](ByteVec& p) { std::memcpy(p.data(), "RCRD", 4); }, false},
        {"client name", [](ByteVec& p) { p[150] = 'X'; }, false},
        {"last stride", [](ByteVec& p) { p[510 + 512 * 7] ^= 1; }, false},
        {"first stride", [](ByteVec& p) { p[511] ^= 1; }, false},
    };
    for (const auto& c : cases) {
        // A fresh page for each case keeps one change from carrying over into the next.
        ByteVec page = RestartPage();
        c.change(page);
        EXPECT_EQ(IsNTFSRestartPage(page), c.valid) << c.what;
    }
}

// $LogFile at LCN 10, clusters of 8 sectors: restart pages at X + 80 and X + 88.
class NtfsLogFileDetectorTest : public ::testing::Test {
protected:
    // The record puts $LogFile at LCN 10 with 8 clusters, so its data covers 64 sectors from X +
    // 80 on.
    void Record(std::int64_t sector) { detector_.AnalyzeLogFileRecord(sector, SystemRecord(u"$LogFile", 2, 10, 8)); }
    void Restart(std::int64_t sector) { detector_.AnalyzeRSTRRecord(sector, RestartPage()); }
    NtfsCandidateSet set_;
    // The detector puts its candidates into set_, which must therefore be declared, and so
    // constructed, before it.
    CNTFSLogFileDetector detector_{set_, kDevice};
};

TEST(NtfsLogFileDetector, RestartPairGivesOneCandidateWhicheverComesFirst) {
    // 'R': the $LogFile record (LCN 10), '1' and '2': the pages at 1080, 1088.
    for (const char* order : {"R12", "1R2", "12R"}) {
        // A new set and detector for each order, so nothing remembered from the previous one can
        // complete the pair.
        NtfsCandidateSet set;
        CNTFSLogFileDetector d(set, kDevice);
        for (const char* step = order; *step; ++step) {
            // In the order 12R both pages come before the LCN is known, so they have to be kept
            // until the record arrives.
            if (*step == 'R') d.AnalyzeLogFileRecord(50000, SystemRecord(u"$LogFile", 2, 10, 8));
            else d.AnalyzeRSTRRecord(*step == '1' ? 1080 : 1088, RestartPage());
        }
        // 1080 - 80 and 1088 - 88 both give 1000, so the two pages meet in one candidate that
        // carries both flags, 64 for the first page and 128 for the second.
        EXPECT_EQ(Contents(set), (std::vector<Held>{{1000, 8, 64 | 128}})) << order;
    }
}

TEST_F(NtfsLogFileDetectorTest, LonePageIsFirstOrSecond) {
    Record(50000);
    Restart(2000);
    // One page alone fits both readings: as the first page it puts the start at 2000 - 80 = 1920,
    // as the second at 2000 - 88 = 1912. Both candidates are kept, each with its own flag.
    EXPECT_EQ(Contents(set_), (std::vector<Held>{{1912, 8, 128}, {1920, 8, 64}}));
}

TEST_F(NtfsLogFileDetectorTest, PageAtSectorEightIsNoSecondPage) {
    // $LogFile at LCN 1: the page at 8 puts the partition at 0.
    detector_.AnalyzeLogFileRecord(50000, SystemRecord(u"$LogFile", 2, 1, 8));
    Restart(8);
    // Read as the second page, sector 8 would put the start at 8 - 16 = -8, which is before the
    // device, so only the first-page reading remains.
    EXPECT_EQ(Contents(set_), (std::vector<Held>{{0, 8, 64}}));
}

TEST_F(NtfsLogFileDetectorTest, RecordsThatDoNotLoadAreIgnored) {
    // The page is reported first, so any record wrongly accepted below would at once have
    // something to pair with and would show up in the set.
    Restart(1080);
    detector_.AnalyzeLogFileRecord(50000, SystemRecord(u"$LogFile", 2));  // no $DATA runs
    ByteVec broken = SystemRecord(u"$LogFile", 2, 10, 8);
    broken[0] = 'X';
    detector_.AnalyzeLogFileRecord(50002, broken);
    // One byte less than a 1024-byte record.
    detector_.AnalyzeLogFileRecord(50004, ByteVec(1023, 0));
    EXPECT_EQ(detector_.Records().Items().size(), 0u);
    EXPECT_EQ(set_.Size(), 0u);
}

TEST_F(NtfsLogFileDetectorTest, PageCutByABlockBoundaryCountsAtItsOwnSectors) {
    const ByteVec page = LogRecordPage();
    // Block 1: sectors 0..99, a page from 97 (3 sectors); block 2: 100..199,
    // the page's other 5 sectors, a whole page at 150 and a broken one at 170.
    ByteVec block1(100 * 512, 0), block2(100 * 512, 0), block3(100 * 512, 0);
    std::copy(page.begin(), page.begin() + 3 * 512, block1.begin() + 97 * 512);
    std::copy(page.begin() + 3 * 512, page.end(), block2.begin());
    std::copy(page.begin(), page.end(), block2.begin() + 50 * 512);
    ByteVec broken = page;
    // Breaks the tail of the fifth stride; the page at 170 still begins correctly but must not
    // count.
    broken[510 + 512 * 4] ^= 1;
    std::copy(broken.begin(), broken.end(), block2.begin() + 70 * 512);
    // A page begun at 198 that the next block (from 300) does not continue.
    std::copy(page.begin(), page.begin() + 2 * 512, block2.begin() + 98 * 512);
    detector_.ScanLogPages(block1, 0, 100);
    detector_.ScanLogPages(block2, 100, 100);
    // These bytes would complete the page begun at 198, but they lie at 300 instead of 200. The
    // held start must be dropped because the sector numbers do not follow on, even though the
    // contents fit.
    std::copy(page.begin() + 2 * 512, page.end(), block3.begin());
    detector_.ScanLogPages(block3, 300, 100);
    EXPECT_EQ(detector_.Hits().Ranges(), (std::vector<ImageHitRange>{{97, 8}, {150, 8}}));
}

TEST_F(NtfsLogFileDetectorTest, ReadsNoSectorBeyondTheBlockItIsGiven) {
    // The block claims 16 sectors but holds 10, the last 4 the start of a page:
    // only the bytes given are looked at, and the page is held, not read on.
    const ByteVec page = LogRecordPage();
    ByteVec block(10 * 512, 0);
    std::copy(page.begin(), page.begin() + 4 * 512, block.begin() + 6 * 512);
    detector_.ScanLogPages(block, 0, 16);
    ByteVec rest(page.begin() + 4 * 512, page.end());
    // The second block starts at 10, right after the last sector really held: 6 + 4 = 10. The held
    // start and these four sectors then make one page, counted from sector 6.
    detector_.ScanLogPages(rest, 10, 4);
    EXPECT_EQ(detector_.Hits().Ranges(), (std::vector<ImageHitRange>{{6, 8}}));
}

TEST_F(NtfsLogFileDetectorTest, FinisherCountsPagesInTheRecordsRuns) {
    // Candidate at 1000 with its MFT at 1032: the $LogFile record is MFT
    // record 2 at 1036; its data is sectors 1080..1143.
    Record(900);   // inside the candidate's range, but not where the MFT puts record 2
    Record(1036);
    const ByteVec page = LogRecordPage();
    ByteVec block(300 * 512, 0);
    // Two pages lie wholly inside the data, sectors 1080 to 1143. The one at 1140 has 4 of its 8
    // sectors there, and the one at 1200 has none.
    for (std::int64_t at : {1096 - 1000, 1104 - 1000, 1140 - 1000, 1200 - 1000})
        std::copy(page.begin(), page.end(), block.begin() + at * 512);
    detector_.ScanLogPages(block, 1000, 300);
    CSearchedNTFSPartitionInfo c;
    c.SetClusterBaseSector(1000);
    c.SetSectorsPerCluster(8);
    c.SetTotalSectors(50000);
    // Records of 1024 bytes take two sectors, so record 2 is expected at 1032 + 2 * 2 = 1036. This
    // choice must win over the record at 900, which was seen first.
    c.mftStartSector = 1032;
    detector_.Finish(c);
    EXPECT_EQ(c.logFileRecordSector, 1036);
    EXPECT_EQ(c.logFilePageHits, 8 + 8 + 4);  // the page at 1140 runs past the data

    // Without an MFT start there is no expected place for record 2, so the finisher falls back to
    // the sector range of the candidate.
    CSearchedNTFSPartitionInfo unknownMft;
    unknownMft.SetClusterBaseSector(800);
    unknownMft.SetSectorsPerCluster(8);
    unknownMft.SetTotalSectors(1000);
    detector_.Finish(unknownMft);
    EXPECT_EQ(unknownMft.logFileRecordSector, 900);  // first record inside 800..1799

    CSearchedNTFSPartitionInfo none;
    none.SetClusterBaseSector(60000);
    none.SetSectorsPerCluster(8);
    none.SetTotalSectors(100);
    detector_.Finish(none);
    // No record lies in 60000 to 60099. The finisher reports -1, and without a record there are no
    // runs in which to count pages.
    EXPECT_EQ(none.logFileRecordSector, -1);
    EXPECT_EQ(none.logFilePageHits, 0);
}

// $MFT at LCN 4 with 8-sector clusters: a group at M puts the partition at M - 32.
class NtfsMftDetectorTest : public ::testing::Test {
protected:
    // The view only refers to the record's bytes, which a temporary argument keeps alive until the
    // call returns. The result is 1 when the record is taken into the group and 0 otherwise.
    int See(std::int64_t sector, const ByteVec& record) {
        const CNTFSRecordView view{ntfs::Bytes(record)};
        return detector_.AnalyzeRecord(sector, view);
    }
    static ByteVec Mft() { return SystemRecord(u"$MFT", 0, 4, 16); }
    static ByteVec Mirror() { return SystemRecord(u"$MFTMirr", 1, 100, 1); }
    NtfsMftEvidence evidence_;
    NtfsCandidateSet set_;
    // Evidence and candidates go into the two members above, which have to be constructed before
    // the detector.
    CNTFSMftDetector detector_{evidence_, set_, kDevice};
};

TEST_F(NtfsMftDetectorTest, RecordEightStaysInTheGroupOnlyAtSixteenSectors) {
    EXPECT_EQ(See(1032, Mft()), 1);
    // Record 8 belongs 8 * 2 = 16 sectors after record 0: 1032 + 16 = 1048.
    EXPECT_EQ(See(1048, SystemRecord(u"$BadClus", 8)), 1);
    EXPECT_EQ(set_.Size(), 0u) << "the group is still open";
    detector_.CloseGroup();
    // The start comes from the $MFT's own LCN: 1032 - 4 * 8 = 1000.
    EXPECT_EQ(Contents(set_), (std::vector<Held>{{1000, 8, 8}}));
    EXPECT_EQ(set_.Entries().begin()->second->mftStartSector, 1032);

    NtfsMftEvidence evidence;
    NtfsCandidateSet set;
    CNTFSMftDetector detector(evidence, set, kDevice);
    const ByteVec mft = Mft(), badClus = SystemRecord(u"$BadClus", 8);
    detector.AnalyzeRecord(1032, CNTFSRecordView{ntfs::Bytes(mft)});
    // 14 sectors on is the place of record 7, so record 8 does not belong to this group. It closes
    // the group, which is why the candidate is there without a call to CloseGroup.
    EXPECT_EQ(detector.AnalyzeRecord(1046, CNTFSRecordView{ntfs::Bytes(badClus)}), 0);
    EXPECT_EQ(Contents(set), (std::vector<Held>{{1000, 8, 8}})) << "closed by the record 14 sectors on";
}

TEST_F(NtfsMftDetectorTest, SecondHalfOfARecordKeepsTheGroupOpen) {
    See(1032, Mft());
    // An odd distance from the group's start falls in the middle of a two-sector record. Such a
    // sector is no record, but it must not end the group, or record 1 at 1034 would be lost to it.
    EXPECT_EQ(See(1033, ByteVec(1024, 0)), 0);
    EXPECT_EQ(See(1034, Mirror()), 1);
    EXPECT_EQ(set_.Size(), 0u);
    // 1036 is four sectors on, where record 2 should begin.
    EXPECT_EQ(See(1036, ByteVec(1024, 0)), 0);  // an invalid record at an even place closes it
    EXPECT_EQ(evidence_.pairs.size(), 1u);
    EXPECT_EQ(evidence_.mfts.size(), 1u);
    EXPECT_EQ(evidence_.logReaders.size(), 1u);
    EXPECT_EQ(evidence_.mirrors.size(), 1u);
}

TEST_F(NtfsMftDetectorTest, MftAndItsMirrorAgreeOnTheStart) {
    // Real $MFT group at 2032 (partition at 2000); the mirror copy at LCN 100,
    // sector 2800, holds the same two records.
    See(2032, Mft());
    See(2034, Mirror());
    detector_.CloseGroup();
    // On its own the first group is taken for the real $MFT: 2032 - 4 * 8 = 2000, with flag 8.
    EXPECT_EQ(Contents(set_), (std::vector<Held>{{2000, 8, 8}}));
    See(2800, Mft());
    See(2802, Mirror());
    detector_.CloseGroup();
    // Read as an $MFT, the group at 2800 would put the start at 2768. Its $MFTMirr record names
    // LCN 100, and 2800 - 100 * 8 = 2000 agrees with the first group. So no second candidate
    // appears, and the flag of the existing one turns from 8 to 4.
    EXPECT_EQ(Contents(set_), (std::vector<Held>{{2000, 8, 4}}));
    EXPECT_EQ(evidence_.pairs.size(), 2u);
}

TEST_F(NtfsMftDetectorTest, BitmapBoundsTheSizeOfACandidateWithoutBootSector) {
    See(1032, Mft());
    // 1000 bytes of $Bitmap: 8000 clusters.
    const ByteVec bitmap = SystemRecord(u"$Bitmap", 6, 0x30, 1, 8, 1000);
    // $Bitmap is record 6, so its place in the group is 1032 + 6 * 2 = 1044.
    EXPECT_EQ(See(1044, bitmap), 1);
    detector_.CloseGroup();
    ASSERT_EQ(set_.Size(), 1u);
    const auto& c = *set_.Entries().begin()->second;
    // One bit stands for one cluster: 1000 * 8 = 8000 clusters, and at 8 sectors each that makes
    // 64000 sectors.
    EXPECT_EQ(c.clusterCount, 8000);
    EXPECT_EQ(c.GetTotalSectors(), 64000);
    EXPECT_EQ(c.bitmapSectors, 64000);
}

TEST_F(NtfsMftDetectorTest, GroupGeometryGoesToAnEqualBootSectorCandidateButNotItsSize) {
    // Set up with the start and cluster size that the group below will arrive at, so that closing
    // the group meets an equal candidate already in the set.
    auto boot = std::make_unique<CSearchedNTFSPartitionInfo>();
    boot->SetClusterBaseSector(1000);
    boot->SetSectorsPerCluster(8);
    boot->evidenceFlags = kNtfsPrimaryBootSector;
    boot->clusterCount = 9000;
    boot->SetTotalSectors(72000);
    // The set takes ownership here, so the candidate is read back through Entries() afterwards.
    set_.Insert(std::move(boot));
    See(1032, Mft());
    See(1034, SystemRecord(u"$MFTMirr", 1, 100, 1));
    detector_.CloseGroup();
    ASSERT_EQ(set_.Size(), 1u);
    const auto& c = *set_.Entries().begin()->second;
    // The group's flag 8 is added to the boot sector's flag 1 instead of replacing it.
    EXPECT_EQ(c.evidenceFlags, 1 | 8);
    EXPECT_EQ(c.mftStartSector, 1032);
    // The size from the boot sector, 9000 * 8 = 72000, must survive the merge, while the MFT start
    // is filled in from the group.
    EXPECT_EQ(c.GetTotalSectors(), 72000);
}

TEST_F(NtfsMftDetectorTest, ListsStopAtTheirLimit) {
    const ByteVec mft = Mft();
    const CNTFSRecordView view{ntfs::Bytes(mft)};
    EXPECT_FALSE(detector_.IsListFull(view));
    while (evidence_.mfts.size() < NtfsMftEvidence::kMaxEntries) evidence_.mfts.push_back(nullptr);
    // The list was filled with null entries, so the check may go by the number of entries but must
    // not look into them.
    EXPECT_TRUE(detector_.IsListFull(view));
    // The same record opens a group in the tests above; here it is turned away only because its
    // list is full.
    EXPECT_EQ(detector_.AnalyzeRecord(1032, view), 0);
    evidence_.mfts.clear();
}

}  // namespace
