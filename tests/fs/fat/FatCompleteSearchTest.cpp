// The FAT deep search between the sector pass and the partition walk: what
// candidates look like when asked for during a pause and after the end, the
// directory records, and the runs it gives a found file before the partition
// trees exist.
#include "fs/fat/CFatCompleteSearch.h"

#include "SyntheticFat32.h"
#include "engine/IDataRunList.h"
#include "engine/builder/NullTreeBuilder.h"
#include "engine/search/DeepBlockFeed.h"
#include "fs/fat/CFATFileProperties.h"
#include "storage/CStorageDeviceWithCache.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

using namespace fat_test;
using F = CFATSearchedPartitionInfo;

constexpr std::uint32_t kVolumeSectors = 70000;

// Two levels of folders are needed to tell the parent links apart: Docs lies in the root, while
// Sub lies in a folder with a cluster number of its own. docs and sub keep the start clusters that
// AddFolder returns, for comparison with the directory records.
struct ScannedVolume {
    SyntheticFat32 volume{kVolumeSectors, 1};
    std::uint32_t docs = 0, sub = 0;
    ScannedVolume() {
        docs = volume.AddFolder(SyntheticFat32::kRoot, u"Docs");
        sub = volume.AddFolder(docs, u"Sub");
        volume.AddFile(sub, u"note.txt", 100);
    }
};

// Turns the records into plain tuples of sector, dot cluster and dot-dot cluster, in the order the
// map yields them, so that a test can index them and compare each with one expected value.
std::vector<std::tuple<std::int64_t, std::uint32_t, std::uint32_t>> Flat(const FatDirectoryClusterMap& records) {
    std::vector<std::tuple<std::int64_t, std::uint32_t, std::uint32_t>> out;
    for (const auto& r : records) out.emplace_back(r.sector, r.dotCluster, r.dotDotCluster);
    return out;
}

TEST(FatCompleteSearch, CandidatesAskedForInAPauseStayAliveAndTheEndScoresTheSameObjects) {
    ScannedVolume v;
    ZeroTailDevice device(v.volume.Image(), kVolumeSectors);
    NullTreeBuilder builder;
    CFatCompleteSearch search;
    // The search gets pointers to the device and the builder, so both are declared before it and
    // outlive it.
    search.Attach({&device, &builder, nullptr});
    const ScanContext context;
    search.BeginSearch(context);
    CStorageDeviceWithCache cache(&device);
    cache.SetBlockSize(20);
    cache.StartReadAhead(0);
    DeepBlockFeed feed(cache, kVolumeSectors - 1);

    // Past the boot sector and its backup, before the first FAT copy.
    search.AnalyzeBlock(*feed.Load(0));
    // The first block holds the boot sector and its backup at sector 6. Each gives a candidate,
    // because the backup could itself be the start of a volume.
    std::vector<CSearchedPartitionInfo*> paused;
    EXPECT_EQ(search.GetSearchedPartitions(paused), 2);
    ASSERT_EQ(paused.size(), 2u);
    for (CSearchedPartitionInfo* p : paused) {
        EXPECT_EQ(p->evidenceScore, 1) << "nothing is scored before the end";
        EXPECT_EQ(p->GetSearchController(), &search);
    }
    // The order of the two candidates is not assumed; the real one is picked by its start at
    // sector 0. The cast gives null for a candidate of another class, which the next check
    // catches.
    F* real = dynamic_cast<F*>(paused[0]->GetStartSector() == 0 ? paused[0] : paused[1]);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(real->GetFlags(), F::kFat32Boot | F::kFat32BackupBoot);

    // The FAT copies and folders that follow land on the objects handed out.
    for (std::int64_t b = 1; b < feed.Blocks(); ++b) search.AnalyzeBlock(*feed.Load(b));
    cache.StopReadAhead();
    // Read through the pointer kept from the pause: the new flags and the count show that the
    // search went on with that object and not with a copy.
    EXPECT_EQ(real->GetFlags(), 0x3DCu);
    EXPECT_EQ(real->confirmationCount, 2);
    std::vector<CSearchedPartitionInfo*> stillPaused;
    search.GetSearchedPartitions(stillPaused);
    EXPECT_EQ(stillPaused.size(), 2u) << "the decoy at sector 6 is dropped at the end only";

    search.EndSearch();
    // Asking twice shows that the answer is stable after the end: the same single object comes
    // back, and its score stays 100 instead of growing with each call.
    for (int ask = 0; ask < 2; ++ask) {
        std::vector<CSearchedPartitionInfo*> after;
        EXPECT_EQ(search.GetSearchedPartitions(after), 1);
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(after[0], real);
        EXPECT_EQ(real->evidenceScore, 100);
    }

    // One record per directory sector: the root, then each folder with its dot clusters.
    const auto records = Flat(search.DirectoryRecords());
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], std::make_tuple(std::int64_t(v.volume.ClusterSector(SyntheticFat32::kRoot)),
                                          FatDirectorySectorRecord::kNoCluster, FatDirectorySectorRecord::kNoCluster));
    // FAT stores 0 as the parent cluster of a folder that lies in the root, so Docs has 0 here and
    // not the root's own cluster. Sub names the cluster of Docs. The root has no dot entries,
    // hence kNoCluster twice above.
    EXPECT_EQ(records[1], std::make_tuple(std::int64_t(v.volume.ClusterSector(v.docs)), v.docs, 0u));
    EXPECT_EQ(records[2], std::make_tuple(std::int64_t(v.volume.ClusterSector(v.sub)), v.sub, v.docs));
}

// The pattern repeats every 256 bytes, so its sectors are all alike and end in 1 and 132, never in
// the 55 AA of a boot sector. The scan runs through to EndSearch and must still leave the list
// empty.
TEST(FatCompleteSearch, NoFatEvidenceHandsNoCandidateOver) {
    std::vector<std::uint8_t> bytes(512 * 64, 0);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + 7);
    ZeroTailDevice device(bytes, 4096);
    CFatCompleteSearch search;
    search.Attach({&device, nullptr, nullptr});
    const ScanContext context;
    search.BeginSearch(context);
    AnalyzeInBlocks(device, 4096, {&search});
    search.EndSearch();
    std::vector<CSearchedPartitionInfo*> partitions;
    EXPECT_EQ(search.GetSearchedPartitions(partitions), 0);
    EXPECT_TRUE(partitions.empty());
}

// The search is neither attached nor begun here: before the end, a run needs only the node and the
// cluster size of its partition.
TEST(FatCompleteSearch, FoundFileGetsOneRunFromItsStartClusterUntilTheSearchEnds) {
    F partition(512);
    partition.SetSectorsPerCluster(4);
    // The node's ID stands for the start cluster of the file, and the size comes from its
    // properties.
    auto fileNode = [](std::int64_t id, std::uint32_t size) {
        FileNodePtr node = CreateFileNode();
        auto p = CreateFATFileProperties();
        p->SetFileSize(size);
        node->SetProperties(std::move(p));
        node->SetID(id);
        return node;
    };
    // A missing run list and an empty one both come back as no runs, so the checks below accept
    // either.
    auto runsOf = [](const CFileNode& node) {
        std::vector<DataRun> runs;
        if (auto list = node.GetProperties()->CreateDataRunList())
            for (const DataRun& r : list->Runs()) runs.push_back(r);
        return runs;
    };

    CFatCompleteSearch search;
    FileNodePtr file = fileNode(10, 5000);
    EXPECT_EQ(search.ResolveFileDataRuns(file.get(), &partition), 1);
    const auto runs = runsOf(*file);
    ASSERT_EQ(runs.size(), 1u);
    // Data clusters are numbered from 2, so cluster 10 is the ninth one and the run starts at 10 -
    // 2 = 8. Two clusters hold 4096 bytes, too few for 5000, so the length is rounded up to 3.
    EXPECT_EQ(runs[0].start, 8);
    EXPECT_EQ(runs[0].length, 3);  // 5000 bytes in clusters of 2048

    // Cluster numbers 0 and 1 name no data; an empty file has none.
    for (auto [id, size] : {std::pair{1, 5000u}, std::pair{12, 0u}}) {
        FileNodePtr n = fileNode(id, size);
        search.ResolveFileDataRuns(n.get(), &partition);
        EXPECT_TRUE(runsOf(*n).empty()) << id;
    }
    // The late file has the same ID and size as the first one, which got a run, so only EndSearch
    // can account for the difference.
    search.EndSearch();
    FileNodePtr late = fileNode(10, 5000);
    search.ResolveFileDataRuns(late.get(), &partition);
    EXPECT_TRUE(runsOf(*late).empty()) << "the partition trees answer once the search has ended";
}

}  // namespace
