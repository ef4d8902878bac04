// FAT partition candidates of the deep scan: what boot sectors, FAT copies
// and directory clusters propose and confirm, which candidates are dropped
// at the end, and the score the survivors get.
#include "fs/fat/FatPartitionCandidates.h"

#include "FatTestSupport.h"
#include "fs/fat/CFATDBR.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using fat_test::PutLE;
using F = CFATSearchedPartitionInfo;

struct Bpb {
    std::int32_t type;  // 0, 1, 2
    std::uint32_t spc;
    std::uint32_t reserved;
    std::uint32_t total;
    std::uint32_t sectorsPerFat;
    std::uint32_t rootEntries = 512;  // FAT12/16
    std::uint32_t rootCluster = 2;    // FAT32
};

std::vector<std::uint8_t> BootSector(const Bpb& b) {
    std::vector<std::uint8_t> s(512, 0);
    s[0] = 0xEB;
    s[1] = 0x58;
    s[2] = 0x90;
    PutLE(s, 11, 512, 2);
    s[13] = static_cast<std::uint8_t>(b.spc);
    PutLE(s, 14, b.reserved, 2);
    s[16] = 2;
    s[21] = 0xF8;
    if (b.type == kFat32) {
        PutLE(s, 32, b.total, 4);
        PutLE(s, 36, b.sectorsPerFat, 4);
        PutLE(s, 44, b.rootCluster, 4);
        std::memcpy(&s[82], "FAT32   ", 8);
    } else {
        PutLE(s, 17, b.rootEntries, 2);
        if (b.total < 0x10000) PutLE(s, 19, b.total, 2);
        else PutLE(s, 32, b.total, 4);
        PutLE(s, 22, b.sectorsPerFat, 2);
        std::memcpy(&s[54], b.type == kFat12 ? "FAT12   " : "FAT16   ", 8);
    }
    s[510] = 0x55;
    s[511] = 0xAA;
    return s;
}

// A FAT32 volume of 80000 sectors, 1 sector per cluster, 32 reserved, 618
// sectors per FAT: cluster base start + 1268, 78732 clusters.
const Bpb kVolume32{kFat32, 1, 32, 80000, 618};
// A FAT16 volume of 32768 sectors, 4 per cluster, 1 reserved, 32 per FAT,
// 512 root entries (32 sectors): cluster base start + 97, 8167 clusters.
const Bpb kVolume16{kFat16, 4, 1, 32768, 32};

std::vector<F*> WithStart(const FatPartitionCandidates& set, std::int64_t start) {
    std::vector<F*> out;
    for (F* c : set.All())
        if (c->GetStartSector() == start) out.push_back(c);
    return out;
}

TEST(FatCandidates, Fat32BootSectorAndBackupMakeOneCandidateAndTwoDecoys) {
    FatPartitionCandidates set;
    set.SetDevice(2048 + 80000, 512);
    const auto boot = BootSector(kVolume32);
    EXPECT_TRUE(set.FromBootSector(2048, boot));
    EXPECT_TRUE(set.FromBootSector(2054, boot));

    ASSERT_EQ(set.All().size(), 3u);
    const auto real = WithStart(set, 2048);
    ASSERT_EQ(real.size(), 1u);
    EXPECT_EQ(real[0]->GetFlags(), F::kFat32Boot | F::kFat32BackupBoot);
    EXPECT_EQ(real[0]->GetClusterBaseSector(), 2048 + 32 + 2 * 618);
    EXPECT_EQ(real[0]->GetClusterCount(), 80000u - 32 - 2 * 618);
    EXPECT_EQ(real[0]->GetRootLocation(), 2u);
    ASSERT_EQ(WithStart(set, 2042).size(), 1u);
    EXPECT_EQ(WithStart(set, 2042)[0]->GetFlags(), F::kFat32BackupBoot);
    ASSERT_EQ(WithStart(set, 2054).size(), 1u);
    EXPECT_EQ(WithStart(set, 2054)[0]->GetFlags(), F::kFat32Boot);

    // Both FAT copies where the real geometry puts them; the decoys expect
    // theirs elsewhere and go at the end.
    set.RecordFatCopy(2048 + 32, true, true);
    set.RecordFatCopy(2048 + 32 + 618, true, true);
    EXPECT_EQ(set.FatPositionCount(), 1u) << "only the second copy of the decoy at 2054 is still ahead";
    set.Finish();
    ASSERT_EQ(set.All().size(), 1u);
    F* c = set.All()[0];
    EXPECT_EQ(c->GetStartSector(), 2048);
    EXPECT_EQ(c->GetFlags(), 0x3CCu);
    EXPECT_EQ(c->evidenceScore, 100);
    EXPECT_EQ(set.FatPositionCount(), 0u);
}

TEST(FatCandidates, ImplausibleBootSectorsMakeNothing) {
    struct Case {
        const char* what;
        Bpb bpb;
        std::int64_t deviceSectors;
    };
    const Case cases[] = {
        {"FAT too small for its clusters", {kFat32, 1, 32, 80000, 100}, 200000},
        {"root cluster beyond the clusters", {kFat32, 1, 32, 80000, 618, 512, 90000}, 200000},
        {"clusters too few for FAT32", {kFat32, 8, 32, 80000, 618}, 200000},
        {"no data area left on the device", kVolume16, 90},
        {"clusters too many for FAT16", {kFat16, 1, 1, 0x20000, 512}, 0x30000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FatPartitionCandidates set;
        set.SetDevice(c.deviceSectors, 512);
        EXPECT_FALSE(set.FromBootSector(0, BootSector(c.bpb)));
        EXPECT_TRUE(set.All().empty());
    }
}

TEST(FatCandidates, TotalIsCutAtTheEndOfTheDevice) {
    FatPartitionCandidates set;
    set.SetDevice(1000 + 30000, 512);
    ASSERT_TRUE(set.FromBootSector(1000, BootSector(kVolume16)));
    F* c = set.All().at(0);
    EXPECT_EQ(c->GetTotalSectors(), 30000);
    EXPECT_EQ(c->GetClusterCount(), (30000u - 97) / 4);
    EXPECT_EQ(c->GetRootLocation(), 32u);
    EXPECT_EQ(c->GetFlags(), F::kFat16Boot);
}

TEST(FatCandidates, TwoBootSectorsOfOneGeometryStayTwoCandidates) {
    FatPartitionCandidates set;
    set.SetDevice(100000, 512);
    const auto boot = BootSector(kVolume16);
    set.FromBootSector(0, boot);
    // The same sector seen again (a copy of the image inside itself).
    set.FromBootSector(0, boot);
    EXPECT_EQ(set.All().size(), 2u);
    // One FAT copy seen gives both their evidence.
    set.RecordFatCopy(1, false, false);
    for (F* c : set.All()) EXPECT_EQ(c->GetFlags(), F::kFat16Boot | F::kFirstCopy);
}

TEST(FatCandidates, DirectoryClusterConfirmsTheFirstHeldGeometryItFits) {
    FatPartitionCandidates set;
    set.SetDevice(5000, 512);
    // Nothing held: cluster 5 at sector 1000 proposes one base per cluster size.
    set.FromDirectoryCluster(1000, 5);
    std::vector<std::int64_t> bases;
    for (F* c : set.All()) {
        bases.push_back(c->GetClusterBaseSector());
        EXPECT_EQ(c->GetFlags(), F::kDirectoryCluster);
        EXPECT_EQ(c->confirmationCount, 0);
        EXPECT_EQ(c->GetReservedSectors(), 1u);
        // Two FATs and the root directory fit between the start and the base.
        EXPECT_EQ(c->GetStartSector() + 1 + 2 * std::int64_t(c->GetSectorsPerFAT()) + c->GetRootLocation(),
                  c->GetClusterBaseSector());
    }
    EXPECT_EQ(bases, (std::vector<std::int64_t>{616, 808, 904, 952, 976, 988, 994, 997}));

    // Cluster 8 at sector 1024 fits base 976 with 8 sectors per cluster.
    F* held = set.Find(976, 8);
    ASSERT_NE(held, nullptr);
    set.FromDirectoryCluster(1024, 8);
    EXPECT_EQ(held->confirmationCount, 1);
    EXPECT_EQ(set.All().size(), 8u) << "a confirming cluster proposes nothing";
    set.Finish();
    ASSERT_EQ(set.All().size(), 1u);
    EXPECT_EQ(set.All()[0], held);
    EXPECT_EQ(held->evidenceScore, 20);
}

TEST(FatCandidates, DirectoryClusterConfirmsABootSectorCandidate) {
    FatPartitionCandidates set;
    set.SetDevice(2048 + 32768, 512);
    ASSERT_TRUE(set.FromBootSector(2048, BootSector(kVolume16)));
    const std::int64_t base = 2048 + 97;
    set.FromDirectoryCluster(base + 4 * 3, 5);
    ASSERT_EQ(set.All().size(), 1u);
    F* c = set.All()[0];
    EXPECT_EQ(c->GetFlags(), F::kFat16Boot | F::kDirectoryCluster);
    EXPECT_EQ(c->confirmationCount, 1);
    set.Finish();
    ASSERT_EQ(set.All().size(), 1u) << "a confirmed boot sector stays without FAT copies";
    EXPECT_EQ(c->evidenceScore, 60);
}

TEST(FatCandidates, DirectoryGeometryFallsBackToASmallerFatType) {
    FatPartitionCandidates set;
    // 40000 clusters of one sector after base 200: FAT16 needs 2 x 157
    // sectors, more than the 200 before the base; FAT12 cannot count them.
    set.SetDevice(40200, 512);
    EXPECT_EQ(set.GuessFatType(200, 1).type, kNotFat);
    // 4000 clusters of 2 sectors: too few for FAT16, FAT12 fits in 2 x 12.
    set.SetDevice(200 + 8000, 512);
    const FatTypeGuess g = set.GuessFatType(200, 2);
    EXPECT_EQ(g.type, kFat12);
    EXPECT_EQ(g.clusters, 4000u);
    EXPECT_EQ(g.sectorsPerFat, 12u);
    // 70000 clusters after base 100: FAT32 needs 2 x 547, FAT16 cannot
    // count them, so nothing; after base 2000 FAT32 fits.
    set.SetDevice(100 + 70000, 512);
    EXPECT_EQ(set.GuessFatType(100, 1).type, kNotFat);
    set.SetDevice(2000 + 70000, 512);
    EXPECT_EQ(set.GuessFatType(2000, 1).type, kFat32);
    // 30000 clusters: FAT16, whose copies fit in the 300 sectors.
    set.SetDevice(300 + 30000, 512);
    EXPECT_EQ(set.GuessFatType(300, 1).type, kFat16);
}

TEST(FatCandidates, UnconfirmedCandidatesAreDroppedOnlyWhenFinished) {
    FatPartitionCandidates set;
    set.SetDevice(2048 + 80000, 512);
    ASSERT_TRUE(set.FromBootSector(2048, BootSector(kVolume32)));
    set.FromDirectoryCluster(50000, 7);
    const std::size_t held = set.All().size();
    ASSERT_GT(held, 1u);
    // Asking before the end changes nothing and frees nothing.
    F* boot = WithStart(set, 2048).at(0);
    EXPECT_EQ(set.FatPositionCount(), 4u);
    set.RecordFatCopy(2048 + 32, true, false);
    EXPECT_EQ(set.All().size(), held);
    set.Finish();
    set.Finish();
    ASSERT_EQ(set.All().size(), 1u);
    EXPECT_EQ(set.All()[0], boot);
    EXPECT_EQ(boot->GetFlags(), F::kFat32Boot | F::kFirstCopy | F::kFirstCopyLoadable);
    EXPECT_EQ(boot->evidenceScore, 90);
}

TEST(FatCandidates, ScoreTable) {
    struct Case {
        std::int32_t type;
        std::uint32_t flags;
        std::int64_t score;
    };
    const Case cases[] = {
        {kFat32, F::kFat32Boot | F::kFat32BackupBoot | F::kFirstCopy | F::kSecondCopy, 100},
        {kFat32, 0x3CC, 100},
        {kFat32, F::kFat32Boot | F::kFirstCopy | F::kSecondCopy, 95},
        {kFat32, F::kFat32BackupBoot | F::kSecondCopy, 90},
        {kFat32, F::kFat32Boot | F::kFat32BackupBoot, 60},
        {kFat32, F::kFat32Boot, 55},
        {kFat32, F::kDirectoryCluster, 20},
        {kFat32, F::kFat16Boot | F::kFirstCopy, 55},  // a FAT16 flag does not count for FAT32
        {kFat16, F::kFat16Boot | F::kFirstCopy | F::kSecondCopy, 100},
        {kFat16, F::kFat16Boot | F::kSecondCopy, 95},
        {kFat16, F::kFat16Boot, 60},
        {kFat12, F::kFat12Boot | F::kDirectoryCluster, 60},
        {kFat12, F::kFirstCopyLoadable | F::kSecondCopyLoadable, 20},  // the loadable bits alone weigh nothing
        {kFat16, F::kDirectoryCluster | F::kFirstCopy, 55},
        {kFat16, F::kFat32Boot | F::kFat32BackupBoot, 20},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FatEvidenceScore(c.type, c.flags), c.score) << "type " << c.type << " flags 0x" << std::hex << c.flags;
}

}  // namespace
