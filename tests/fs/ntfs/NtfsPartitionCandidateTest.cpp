// NTFS partition candidates: how they are made from boot sectors and units,
// how new evidence merges into equal candidates, the evidence score and the
// saved form.
#include "fs/ntfs/NtfsBootSector.h"
#include "fs/ntfs/NtfsBootSectorEvidence.h"
#include "fs/ntfs/NtfsCandidateMaking.h"
#include "fs/ntfs/NtfsCandidateSet.h"
#include "fs/ntfs/NtfsPartitionCandidate.h"

#include "engine/CMemoryRSData.h"
#include "engine/CRSException.h"
#include "tests/fs/ntfs/NtfsTestRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace ntfstest;

namespace {

// Builds the 512-byte sector the tests feed in. The volume's sector count goes at offset 40, the
// first clusters of $MFT and its mirror at 48 and 56, and the serial number at 72. `total` is cast
// as it stands, so negative and huge counts reach the code under test.
ByteVec BootSector(std::int64_t total, std::uint8_t spc = 8, std::uint64_t serial = 0x1234567890ABCDEFull) {
    ByteVec s(512, 0);
    s[0] = 0xEB; s[1] = 0x52; s[2] = 0x90;
    std::memcpy(&s[3], "NTFS    ", 8);
    Put16(s, 11, 512);
    s[13] = spc;
    s[21] = 0xF8;
    Put64(s, 40, static_cast<std::uint64_t>(total));
    Put64(s, 48, 4);
    Put64(s, 56, 2);
    // This is a signed byte: 0xF6 is -10, which stands for records of 2^10 = 1024 bytes rather
    // than a count of clusters.
    s[64] = 0xF6;
    Put64(s, 72, serial);
    s[510] = 0x55; s[511] = 0xAA;
    return s;
}

// Sets neither a sector count nor a serial number. A test that depends on the size must call
// SetTotalSectors before the candidate is moved into a set.
std::unique_ptr<CSearchedNTFSPartitionInfo> Candidate(std::int64_t base, std::int32_t spc, std::int32_t flags) {
    auto c = std::make_unique<CSearchedNTFSPartitionInfo>();
    c->SetClusterBaseSector(base);
    c->SetSectorsPerCluster(spc);
    c->evidenceFlags = flags;
    return c;
}

// The part of a candidate that the set tests compare. Size and serial number are left out, so
// tests that care about those look at the candidate itself.
struct Held {
    std::int64_t base;
    std::int32_t spc;
    std::int32_t flags;
    bool operator==(const Held&) const = default;
};

// The order is the set's own and the expected lists rely on it: by start, then by cluster size,
// with equal keys in the order they were inserted. So {100, 4} comes before {100, 8}, whatever was
// inserted first.
std::vector<Held> Contents(const NtfsCandidateSet& set) {
    std::vector<Held> out;
    for (const auto& [key, c] : set.Entries())
        out.push_back({c->GetClusterBaseSector(), c->GetSectorsPerCluster(), c->evidenceFlags});
    return out;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Held.
// Without it a failed comparison would show raw bytes instead of the three numbers.
void PrintTo(const Held& h, std::ostream* os) { *os << "{" << h.base << ", " << h.spc << ", " << h.flags << "}"; }

TEST(NtfsCandidateScore, EachEvidenceAddsItsPoints) {
    struct Case {
        const char* what;
        std::int32_t flags;
        std::int64_t upCase, logPages, attrDef;
        std::int64_t score;
    };
    // Hit counts score by threshold, not by amount: 256 for $UpCase, 10000 for log pages and 5 for
    // $AttrDef, each worth 10 points once reached. A count of -1 must cost nothing. All eight
    // flags give 10 + 10 + 30 + 10 + 10 + 0 + 10 + 10 = 90, and the three whole files bring that
    // to 120.
    const Case cases[] = {
        {"nothing found (hits never looked for)", 0, -1, -1, -1, 0},
        {"primary boot sector", 1, 0, 0, 0, 10},
        {"backup boot sector", 2, 0, 0, 0, 10},
        {"$MFT and mirror agree", 4, 0, 0, 0, 30},
        {"$MFT at its own LCN", 8, 0, 0, 0, 10},
        {"$MFT at the mirror's LCN", 16, 0, 0, 0, 10},
        {"index buffer gives nothing", 32, 0, 0, 0, 0},
        {"first restart page", 64, 0, 0, 0, 10},
        {"second restart page", 128, 0, 0, 0, 10},
        {"every flag", 0xFF, 0, 0, 0, 90},
        {"$UpCase one sector short", 0, 255, 0, 0, 0},
        {"whole $UpCase", 0, 256, 0, 0, 10},
        {"twice the $UpCase still 10", 0, 512, 0, 0, 10},
        {"log pages one short", 0, 0, 9999, 0, 0},
        {"10000 log-page sectors", 0, 0, 10000, 0, 10},
        {"$AttrDef one sector short", 0, 0, 0, 4, 0},
        {"whole $AttrDef", 0, 0, 0, 5, 10},
        {"boot sectors, agreeing $MFT, whole files, 64 MiB of log", 1 | 2 | 4, 256, 131072, 5, 80},
        {"everything", 0xFF, 256, 10000, 5, 120},
    };
    for (const auto& c : cases) {
        CSearchedNTFSPartitionInfo p;
        p.evidenceFlags = c.flags;
        p.upCaseHits = c.upCase;
        p.logFilePageHits = c.logPages;
        p.attrDefHits = c.attrDef;
        ScoreNTFSCandidate(p);
        EXPECT_EQ(p.evidenceScore, c.score) << c.what;
    }
}

// Merge changes the flags of each held candidate with the same start and cluster size, then drops
// those left with none. The result says whether an equal one was held, so it is true even when the
// merge removed them all.
TEST(NtfsCandidateMerge, ChangesOnlyEqualCandidatesAndDropsFlaglessOnes) {
    struct Case {
        const char* what;
        std::int64_t base;
        std::int32_t spc, set, clear;
        bool found;
        // Whether a candidate goes is judged after both clearing and setting. With set 4 and clear
        // 1 | 2, flags 1 and 2 both become 4 and both candidates stay, as two entries with equal
        // keys.
        std::vector<Held> after;
    };
    // Held before each case: {100, 8, 1}, {100, 8, 2}, {100, 4, 64}, {200, 8, 8}.
    const Case cases[] = {
        {"set on both equal", 100, 8, 16, 0, true, {{100, 4, 64}, {100, 8, 17}, {100, 8, 18}, {200, 8, 8}}},
        {"clear drops the one left without flags", 100, 8, 0, 2, true, {{100, 4, 64}, {100, 8, 1}, {200, 8, 8}}},
        {"clear and set together", 100, 8, 4, 1 | 2, true, {{100, 4, 64}, {100, 8, 4}, {100, 8, 4}, {200, 8, 8}}},
        {"other cluster size untouched", 100, 2, 16, 64, false,
         {{100, 4, 64}, {100, 8, 1}, {100, 8, 2}, {200, 8, 8}}},
        {"clear of every flag removes all equal", 100, 8, 0, 0xFF, true, {{100, 4, 64}, {200, 8, 8}}},
        {"set nothing, clear nothing keeps all", 200, 8, 0, 0, true,
         {{100, 4, 64}, {100, 8, 1}, {100, 8, 2}, {200, 8, 8}}},
    };
    for (const auto& c : cases) {
        // A new set for each case, because Merge changes what it holds. The inserts are out of key
        // order, so the expected lists check the sorting too.
        NtfsCandidateSet set;
        set.Insert(Candidate(100, 8, 1));
        set.Insert(Candidate(200, 8, 8));
        set.Insert(Candidate(100, 8, 2));
        set.Insert(Candidate(100, 4, 64));
        CandidateFlagUpdater updater(set);
        // Carries no flags of its own: what is set and cleared comes from the other two arguments,
        // and this one only says which candidates are meant.
        const auto like = Candidate(c.base, c.spc, 0);
        EXPECT_EQ(updater.Merge(*like, c.set, c.clear), c.found) << c.what;
        EXPECT_EQ(Contents(set), c.after) << c.what;
    }
}

TEST(NtfsCandidateMerge, AHeldCandidateMayBeTheOneMergedWith) {
    NtfsCandidateSet set;
    // The set owns the candidate and this pointer only borrows it. Merge must not read its
    // argument after erasing it, and `held` dangles once the call returns, so only the set's size
    // is checked afterwards.
    CSearchedNTFSPartitionInfo* held = set.Insert(Candidate(64, 8, 2));
    CandidateFlagUpdater updater(set);
    EXPECT_TRUE(updater.Merge(*held, 0, 2));  // removes `held` itself
    EXPECT_EQ(set.Size(), 0u);
}

// Each index buffer found raises the confirmation count, while its flag (32) can be set only once.
// Two matches therefore give flags 1 | 32 and a count of 2. The third call has another cluster
// size, matches nothing and leaves both as they were.
TEST(NtfsCandidateMerge, IndexEvidenceConfirmsEqualCandidates) {
    NtfsCandidateSet set;
    CSearchedNTFSPartitionInfo* held = set.Insert(Candidate(64, 8, 1));
    CandidateFlagUpdater updater(set);
    EXPECT_TRUE(updater.MergeIndexCandidate(*Candidate(64, 8, 0)));
    EXPECT_TRUE(updater.MergeIndexCandidate(*Candidate(64, 8, 0)));
    EXPECT_FALSE(updater.MergeIndexCandidate(*Candidate(64, 4, 0)));
    EXPECT_EQ(held->evidenceFlags, 1 | 32);
    EXPECT_EQ(held->confirmationCount, 2);
}

// A volume at 2048 of 1,000,000 sectors placed by both boot sectors and its
// $MFT (a partition the table lists): candidates inside it that only copies
// of its index buffers or log pages place go; every other one stays.
TEST(NtfsCandidateThinning, UnplacedCandidatesInsideAPlacedVolumeGo) {
    // The evidence that makes a volume count as placed here. With the primary boot sector alone,
    // the second run of each case, nothing inside the volume may be dropped.
    constexpr std::int32_t kPlacedVolume = kNtfsPrimaryBootSector | kNtfsBackupBootSector | kNtfsMftAtOwnLcn;
    const struct {
        const char* what;
        std::int64_t base;
        std::int32_t flags;
        bool kept;
    } cases[] = {
        {"index buffers only, inside", 7360, kNtfsIndexBuffer, false},
        {"restart pages and index buffers, inside", 500000, kNtfsFirstRestartPage | kNtfsIndexBuffer, false},
        {"a $MFT where its LCN puts it, inside (a volume image kept as a file)", 300000, kNtfsMftAtOwnLcn, true},
        {"a boot sector of its own, inside", 400000, kNtfsPrimaryBootSector, true},
        {"a backup boot sector of its own, inside", 410000, kNtfsBackupBootSector, true},
        {"index buffers only, behind the volume", 1002048, kNtfsIndexBuffer, true},
        {"index buffers only, before the volume", 64, kNtfsIndexBuffer, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case runs against both kinds of volume, so a candidate that goes in the first run
        // is shown to go because of the volume's evidence and not because its own is weak.
        for (const bool covered : {true, false}) {
            NtfsCandidateSet set;
            auto volume = Candidate(2048, 8, covered ? kPlacedVolume : kNtfsPrimaryBootSector);
            // The volume covers sectors 2048 to 1002047, so the case at 1002048 starts on the
            // first sector behind it and stays.
            volume->SetTotalSectors(1000000);
            set.Insert(std::move(volume));
            auto other = Candidate(c.base, 8, c.flags);
            // The other candidate is just as long, so it can overlap the volume without starting
            // in it. Its start decides: the one at 64 reaches far into the volume and stays, while
            // the one at 500000 runs past its end and still goes.
            other->SetTotalSectors(1000000);
            set.Insert(std::move(other));
            DropUnplacedInsidePlacedVolumes(set);
            // A volume with a boot sector but no $MFT of its own where it
            // says places nothing inside it.
            const bool kept = c.kept || !covered;
            EXPECT_EQ(set.Size(), kept ? 2u : 1u) << (covered ? "placed volume" : "boot sector alone");
            EXPECT_EQ(set.Entries().count({2048, 8}), 1u);
        }
    }
}

// The start is the unit's sector less LCN x cluster size: 1008 - 1 x 8 = 1000, which leaves 9000
// sectors or 1125 clusters on the device. Eight sectors is the least distance, not the only one:
// the unit at 32 lies 32 sectors after its start.
TEST(NtfsCandidateMaking, UnitMustLieEightSectorsAfterTheStart) {
    struct Case {
        const char* what;
        std::int64_t unit, lcn;
        std::int32_t spc;
        bool made;
        std::int64_t start, clusters;
    };
    // 10000 sectors of 512 bytes. A start beyond that end still makes a candidate, with 0
    // clusters, whereas a start before sector 0 makes none.
    const NtfsDeviceGeometry device{10000, 512};
    const Case cases[] = {
        {"8 sectors after", 1008, 1, 8, true, 1000, 1125},
        {"7 sectors after", 1007, 7, 1, false, 0, 0},
        {"start at sector 0", 32, 4, 8, true, 0, 1250},
        {"start before the device", 24, 4, 8, false, 0, 0},
        {"unmapped LCN (-1) puts the unit before its start", 1000, -1, 8, false, 0, 0},
        {"cluster size 0", 1000, 1, 0, false, 0, 0},
        {"cluster size above 128", 1000, 1, 256, false, 0, 0},
        {"LCN x cluster size leaves 64 bits", 1000, INT64_MAX / 2, 8, false, 0, 0},
        {"negative LCN beyond 64 bits", 1000, INT64_MIN / 2, 8, false, 0, 0},
        {"start beyond the device keeps no clusters", 20008, 1, 8, true, 20000, 0},
        {"rest of the device in whole clusters", 9008, 1, 8, true, 9000, 125},
    };
    for (const auto& c : cases) {
        auto made = CreateCandidateFromUnit(c.unit, c.lcn, c.spc, 64, device);
        // Stops the whole test on a mismatch, so the checks below never go through a null pointer.
        // Cases that expect no candidate end at the next line.
        ASSERT_EQ(made != nullptr, c.made) << c.what;
        if (!made) continue;
        EXPECT_EQ(made->GetClusterBaseSector(), c.start) << c.what;
        EXPECT_EQ(made->clusterCount, c.clusters) << c.what;
        EXPECT_EQ(made->GetTotalSectors(), c.clusters * c.spc) << c.what;
        EXPECT_EQ(made->evidenceFlags, 64) << c.what;
        EXPECT_EQ(made->GetType(), FsType::kNtfs) << c.what;
        EXPECT_EQ(made->GetKind(), SearchKind::kNtfs) << c.what;
    }
}

// The cluster count is the smaller of the claimed size and what is left of the device, divided by
// 8 and rounded down: 8007 gives 1000, and 5000 sectors left give 625. Unlike a candidate made
// from a unit, one that comes to 0 clusters is not made at all.
TEST(NtfsCandidateMaking, BootSectorSizeIsClippedToTheDeviceInWholeClusters) {
    struct Case {
        const char* what;
        std::int64_t total, start, deviceSectors;
        bool made;
        std::int64_t clusters;
    };
    const Case cases[] = {
        {"fits", 8000, 0, 10000, true, 1000},
        {"partial last cluster dropped", 8007, 0, 10000, true, 1000},
        {"beyond the device: clipped", 8000, 5000, 10000, true, 625},
        {"7 sectors left", 8000, 9993, 10000, false, 0},
        {"8 sectors left", 8000, 9992, 10000, true, 1},
        {"negative start", 8000, -1, 10000, false, 0},
        {"negative total", -5, 0, 10000, false, 0},
    };
    for (const auto& c : cases) {
        CNTFSDBR dbr;
        // Loading must succeed even for the negative total, so that the refusal being tested is
        // the one in CreateCandidateFromDBR.
        ASSERT_TRUE(dbr.Load(BootSector(c.total)));
        auto made = CreateCandidateFromDBR(dbr, c.start, 1, {c.deviceSectors, 512});
        ASSERT_EQ(made != nullptr, c.made) << c.what;
        if (!made) continue;
        EXPECT_EQ(made->clusterCount, c.clusters) << c.what;
        EXPECT_EQ(made->GetTotalSectors(), c.clusters * 8) << c.what;
        EXPECT_EQ(made->volumeSerialNumber, 0x1234567890ABCDEFll) << c.what;
        EXPECT_EQ(made->GetClusterBaseSector(), c.start) << c.what;
    }
}

// Feeds sectors one by one to the evidence collector and looks at the set it fills. GoogleTest
// builds a new fixture for each test, so each starts with an empty set on a device of 100000
// sectors.
class NtfsBootSectorEvidenceTest : public ::testing::Test {
protected:
    void See(std::int64_t sector, const ByteVec& bytes) { evidence_.AnalyzeNTFSDBRSector(sector, bytes); }
    // Must be declared before evidence_, whose initializer takes it: members are constructed in
    // the order of their declaration.
    NtfsCandidateSet set_;
    NtfsBootSectorEvidence evidence_{set_, {100000, 512}};
};

TEST_F(NtfsBootSectorEvidenceTest, PrimaryAndBackupGiveOneCandidateWithBothFlags) {
    // S = 20000 >= T, so the primary is also taken for a backup at S - T first.
    const ByteVec boot = BootSector(16000);
    See(20000, boot);
    EXPECT_EQ(Contents(set_), (std::vector<Held>{{4000, 8, 2}, {20000, 8, 1}}));
    // 36000 - 16000 = 20000, where a primary is already held, so that candidate gains flag 2. The
    // guess at 4000 is gone, and the sector at 36000 does not become a primary of its own.
    See(36000, boot);
    EXPECT_EQ(Contents(set_), (std::vector<Held>{{20000, 8, 1 | 2}}));
}

// One boot sector alone can't tell which of the two it is, so both readings are kept: a backup of
// a volume at 36000 - 16000 = 20000, and the primary of one at 36000.
TEST_F(NtfsBootSectorEvidenceTest, BackupWithoutPrimaryGivesBothHypotheses) {
    See(36000, BootSector(16000));
    EXPECT_EQ(Contents(set_), (std::vector<Held>{{20000, 8, 2}, {36000, 8, 1}}));
}

TEST_F(NtfsBootSectorEvidenceTest, BackupOfAnotherVolumeAtTheSameStartIsNotTaken) {
    // Held at the backup's start: a candidate of another size and serial
    // number without a primary boot sector. It gains no backup flag, and the
    // backup becomes a candidate of its own.
    auto other = Candidate(20000, 8, 64);
    // One cluster more than the 16000 sectors the backup claims, and the serial number differs too
    // (2 against 1).
    other->SetTotalSectors(16008);
    other->volumeSerialNumber = 2;
    set_.Insert(std::move(other));
    See(36000, BootSector(16000, 8, 1));
    EXPECT_EQ(Contents(set_), (std::vector<Held>{{20000, 8, 64}, {20000, 8, 2}, {36000, 8, 1}}));
}

TEST_F(NtfsBootSectorEvidenceTest, NearTheDeviceEndTheCandidateIsClippedOrNotMade) {
    See(99000, BootSector(500));  // 1000 sectors left, 500 claimed
    See(99995, BootSector(500));  // 5 sectors left: no primary hypothesis
    const auto held = Contents(set_);
    // 99000 - 500 = 98500 and 99995 - 500 = 99495 are the backup readings. These are made even
    // where too little room is left for the primary one.
    EXPECT_EQ(held, (std::vector<Held>{{98500, 8, 2}, {99000, 8, 1}, {99495, 8, 2}}));
    See(99600, BootSector(4000));  // claims more than the 400 sectors left
    const CSearchedNTFSPartitionInfo* clipped = nullptr;
    // The same sector also gives a backup reading at 95600, so the clipped candidate is picked by
    // its start. Its 400 sectors make 50 clusters of 8.
    for (const auto& [key, c] : set_.Entries())
        if (c->GetClusterBaseSector() == 99600) clipped = c.get();
    ASSERT_NE(clipped, nullptr);
    EXPECT_EQ(clipped->GetTotalSectors(), 400);
    EXPECT_EQ(clipped->clusterCount, 50);
}

TEST_F(NtfsBootSectorEvidenceTest, SectorsThatAreNoBootSectorAddNothing) {
    ByteVec notBoot = BootSector(16000);
    // Breaks only the closing 0x55 0xAA mark. With it whole, this same sector at 20000 gives two
    // candidates.
    notBoot[511] = 0;
    See(20000, notBoot);
    // Shorter than a sector: it has to be turned down before any field is read from it.
    See(20000, ByteVec(100, 0));
    // s - T leaves 64 bits: no backup hypothesis, and no primary before sector 0.
    See(-5, BootSector(INT64_MAX));
    EXPECT_EQ(set_.Size(), 0u);
}

TEST_F(NtfsBootSectorEvidenceTest, UnitCandidateOfNoSizeTakesTheBackupsSize) {
    auto unit = Candidate(20000, 8, 64);
    // A size of 0 means not known yet, so it does not count as a different size the way 16008 does
    // in the test above. The candidate is filled in from the backup: 16000 / 8 = 2000 clusters.
    unit->SetTotalSectors(0);
    set_.Insert(std::move(unit));
    See(36000, BootSector(16000));
    // The entry with the lowest start, and among equal keys the one inserted first, so this is the
    // unit's candidate and not a new one beside it.
    const auto& first = *set_.Entries().begin()->second;
    EXPECT_EQ(first.GetTotalSectors(), 16000);
    EXPECT_EQ(first.clusterCount, 2000);
}

// Saves, loads and saves again. Equal bytes from both saves show that no saved field was lost or
// changed on the way, without comparing them one by one.
TEST(NtfsCandidateRecord, SurvivesSaveAndLoad) {
    CSearchedNTFSPartitionInfo saved(4096);
    saved.SetClusterBaseSector(2048);
    saved.SetStartSector(2048);
    saved.SetSectorsPerCluster(8);
    saved.SetTotalSectors(1 << 20);
    saved.typeMatchCount = 3;
    saved.confirmationCount = 4;
    saved.evidenceScore = 80;
    // Negative, so that the sign has to survive as well.
    saved.volumeSerialNumber = -0x1122334455667788ll;
    saved.reservedValue = 7;
    saved.evidenceFlags = 1 | 2 | 4 | 64;
    saved.recordOptionA = 1;
    saved.recordOptionB = 1;
    saved.clusterCount = 131072;
    saved.logFilePageHits = 16384;
    saved.attrDefHits = 5;
    saved.upCaseHits = 256;
    // The three record sectors below lie 4, 8 and 20 sectors after this one, which are $MFT
    // records 2, 4 and 10 at two sectors a record.
    saved.mftStartSector = 6291456;
    saved.logFileRecordSector = 6291460;
    saved.attrDefRecordSector = 6291464;
    saved.upCaseRecordSector = 6291476;
    saved.bitmapSectors = 1 << 20;

    CMemoryRSData out;
    saved.Save(&out);
    EXPECT_EQ(out.Bytes().size(), CSearchedPartitionInfo::kRecordSize + CSearchedNTFSPartitionInfo::kOwnRecordSize);
    CMemoryRSData in(out.Bytes());
    CSearchedNTFSPartitionInfo loaded;
    loaded.Load(&in);
    // Load must read exactly as much as Save wrote; a byte left over would shift whatever is
    // stored behind the record.
    EXPECT_EQ(in.Remaining(), 0u);
    CMemoryRSData again;
    loaded.Save(&again);
    EXPECT_EQ(again.Bytes(), out.Bytes());
    EXPECT_EQ(loaded.GetBytesPerSector(), 4096);
    EXPECT_EQ(loaded.upCaseRecordSector, 6291476);
    EXPECT_EQ(loaded.volumeSerialNumber, -0x1122334455667788ll);
    EXPECT_EQ(loaded.GetSearchController(), nullptr);
    EXPECT_EQ(loaded.ResolveFile(nullptr), 0);

    // The NTFS fields follow the base record, little-endian, in their order.
    const auto& b = out.Bytes();
    // The base record comes first, so the offsets below count from its end. Inserting or
    // reordering a field moves them and makes data saved earlier unreadable.
    const std::size_t own = CSearchedPartitionInfo::kRecordSize;
    EXPECT_EQ(Get16(b, own + 8), 7);        // reserved
    EXPECT_EQ(Get16(b, own + 12), 1 | 2 | 4 | 64);
    EXPECT_EQ(Get16(b, own + 24 + 8 * 8), 0);  // bitmap sectors: 1 << 20, low word
    // 1 << 20 is 0x100000, so the low word is 0 and the next one 0x10 = 16. Big-endian storage
    // would not give this pair.
    EXPECT_EQ(Get16(b, own + 24 + 8 * 8 + 2), 16);

    // One byte short of a whole record: Load has to throw instead of returning a candidate with
    // its last field half read.
    CMemoryRSData cut(std::vector<std::uint8_t>(b.begin(), b.end() - 1));
    CSearchedNTFSPartitionInfo partial;
    EXPECT_THROW(partial.Load(&cut), CRSException);
}

}  // namespace
