// The FAT directory walker and the FAT quick search over volumes built byte
// by byte: extents of files, the choice between folders met twice (and the
// refusal of a move that would make the tree a cycle), batches and their
// carried long names, failed reads, loops, and what the quick search hands
// to the builder.
#include "fs/fat/CDoubleFATTable.h"
#include "fs/fat/CFATFileProperties.h"
#include "fs/fat/CFATQuickSearch.h"
#include "fs/fat/FatDirectoryWalker.h"
#include "fs/fat/FreeClusterWalk.h"

#include "engine/IDataRunList.h"
#include "QuickScanHarness.h"
#include "SyntheticFat32.h"
#include "storage/CMemoryStorageDevice.h"
#include "fs/fat/FatFileSystems.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace fat_test;

namespace {

class MapFat : public IFATTable {
public:
    std::uint32_t GetEntry(std::uint32_t cluster) const override {
        auto it = entries.find(cluster);
        return it == entries.end() ? 0 : it->second;
    }
    std::map<std::uint32_t, std::uint32_t> entries;
};

FatWalkGeometry Geometry(std::uint64_t totalSectors, std::uint32_t spc = 1) {
    FatWalkGeometry g;
    g.fatType = 2;
    g.sectorsPerCluster = spc;
    g.rootCluster = 2;
    g.hasRoot = true;
    g.clusterBase = 100;
    g.totalSectors = totalSectors;
    return g;
}

std::vector<DataRun> RunsOf(const std::unique_ptr<CFATDataRunList>& list) {
    return list ? list->Runs() : std::vector<DataRun>{};
}

// The handed-over nodes of a quick search of `image`.
struct Searched {
    RecordingBuilder builder;
    ScriptedProgress progress;
    CFATQuickSearch search;
    int result = -1;
};

std::unique_ptr<Searched> Search(IStorageDevice& device, int stopAfter = -1) {
    RegisterFatFileSystems();
    auto s = std::make_unique<Searched>();
    s->progress = ScriptedProgress(stopAfter);
    s->search.SetTreeBuilder(&s->builder);
    s->result = s->search.Search(&device, &s->progress);
    return s;
}

std::multiset<std::string> Names(const RecordingBuilder& b) {
    std::multiset<std::string> out;
    for (const Handed& h : b.nodes) out.insert(h.name);
    return out;
}

}  // namespace

TEST(FatWalker, BuildDataRuns) {
    MapFat fat;
    fat.entries = {{10, 11}, {11, kFatEntryEnd},                  // a chain of 2 clusters
                   {20, 21}, {21, 22}, {22, 23}, {23, 24}, {24, kFatEntryEnd},  // a chain of 5
                   {31, kFatEntryBad},                             // a bad cluster
                   {40, 41}, {41, 50}, {50, kFatEntryEnd},         // a fragmented chain
                   {900, 901}, {901, 902}};                         // a chain out of the partition
    FatDirectoryWalker walker({FatWalkMode::kDeep}, nullptr, Geometry(1000), &fat);
    const std::int64_t c = 512;
    const struct {
        std::uint32_t start;
        std::int64_t size;
        bool contiguous;
        std::vector<DataRun> runs;
        bool shortOfSize;
    } cases[] = {
        {30, 3 * c, true, {{28, 1}, {30, 2}}, false},  // deleted: the bad cluster is passed over
        // Deleted: the clusters other files hold are passed over too.
        {9, 4 * c, true, {{7, 1}, {10, 3}}, false},
        {8, 3 * c, true, {{6, 2}, {10, 1}}, false},
        {10, c, true, {}, true},                      // its start is held by a live file now
        // A held start: one run of its size from there, whatever it holds
        // now; nothing when no cluster of it is free.
        {10, 3 * c, true, {{8, 3}}, false},
        {10, 2 * c, true, {}, true},
        {895, 20 * c, true, {{893, 5}}, true},        // the free clusters end where the partition or a chain does
        {10, 5 * c, false, {{8, 2}}, true},           // chain shorter than the size: only its own clusters
        {20, 2 * c, false, {{18, 2}}, false},         // chain longer than the size: cut
        {40, 3 * c, false, {{38, 2}, {48, 1}}, false},
        {40, c, false, {{38, 2}}, false},             // the rest of the chain is not followed
        {60, 3 * c, false, {{58, 3}}, false},         // no chain at all: read as a deleted file
        {0, c, true, {}, false},                      // no start cluster
        {1, c, true, {}, false},
        {12, 0, true, {}, false},                     // deleted and empty
        {12, 0, false, {{10, 0}}, false},             // present and empty: one empty run
        {900, 20 * c, false, {{898, 2}}, true},       // a chain that leaves the partition ends there
        {990, 20 * c, false, {}, false},              // starts past the partition's end
        {0xFFFFFF0, c, false, {}, false},             // 64-bit bound, no wrap to a small sector
    };
    for (const auto& k : cases) {
        bool shortOfSize = !k.shortOfSize;
        EXPECT_EQ(RunsOf(walker.BuildDataRuns(k.start, k.size, k.contiguous, &shortOfSize)), k.runs)
            << k.start << " " << k.size << " " << k.contiguous;
        EXPECT_EQ(shortOfSize, k.shortOfSize) << k.start << " " << k.size << " " << k.contiguous;
    }
    // Chains mark their clusters; deleted files do not.
    EXPECT_TRUE(walker.ClusterBitmap()[38] && walker.ClusterBitmap()[39] && walker.ClusterBitmap()[48]);
    EXPECT_FALSE(walker.ClusterBitmap()[28]);
}

TEST(FatWalker, ADeletedFilePassesABoundedNumberOfHeldClusters) {
    const struct {
        std::uint32_t held;  // clusters held right after the file's first one
        std::vector<DataRun> runs;
        bool shortOfSize;
    } cases[] = {
        {1000, {{8, 1}, {1009, 1}}, false},
        {kSkippableClustersAtLeast, {{8, 1}, {65545, 1}}, false},
        {kSkippableClustersAtLeast + 1, {{8, 1}}, true},  // overwritten: the walk ends
    };
    for (const auto& k : cases) {
        MapFat fat;
        for (std::uint32_t c = 11; c < 11 + k.held; ++c) fat.entries[c] = kFatEntryEnd;
        FatDirectoryWalker walker({FatWalkMode::kDeep}, nullptr, Geometry(200000), &fat);
        bool shortOfSize = !k.shortOfSize;
        EXPECT_EQ(RunsOf(walker.BuildDataRuns(10, 2 * 512, true, &shortOfSize)), k.runs) << k.held;
        EXPECT_EQ(shortOfSize, k.shortOfSize) << k.held;
    }
}

TEST(FatWalker, PreferExisting) {
    auto props = [](std::uint16_t state, std::uint16_t writeDate) {
        auto p = CreateFATFileProperties();
        p->SetState(state);
        p->SetLastWriteTime(writeDate, 0);
        return p;
    };
    const std::uint16_t older = DosDate(2020, 1, 1), newer = DosDate(2021, 1, 1);
    const struct {
        std::uint16_t a, aDate, b, bDate;
        int expected;  // sign
    } cases[] = {
        {0, older, 1, newer, 1},    // a present folder always stays
        {0, older, 0, newer, 0},
        {1, older, 0, older, -1},   // a deleted one gives way to a present one
        {1, older, 1, newer, -1},   // of two deleted ones the later written stays
        {1, newer, 1, older, 1},
        {1, older, 1, older, 0},    // the existing one on a tie
        {1, older, 9, newer, 1},    // a deleted one beats a made-up one
        {9, older, 1, older, -1},
        {9, older, 9, newer, 0},
    };
    for (const auto& k : cases) {
        auto a = props(k.a, k.aDate), b = props(k.b, k.bDate);
        const int r = FatDirectoryWalker::PreferExisting(static_cast<CFATFileProperties&>(*a),
                                                         static_cast<CFATFileProperties&>(*b));
        EXPECT_EQ((r > 0) - (r < 0), k.expected) << k.a << " " << k.b;
    }
}

TEST(FatQuickSearch, HandsOverDeletedFilesAndFoldersOfASyntheticVolume) {
    SyntheticFat32 v(200000, 1);
    const auto docs = v.AddFolder(SyntheticFat32::kRoot, u"Documents");
    const auto sub = v.AddFolder(docs, u"Reports 2024");
    const auto keep = Pattern(3000, 1), gone = Pattern(5000, 2), inner = Pattern(700, 3);
    v.AddFile(docs, u"kept report.txt", 3000, &keep);
    v.AddFile(sub, u"deleted quarterly report.pdf", 5000, &gone, true);
    const auto old = v.AddFolder(docs, u"Old Stuff", true);
    v.AddFile(old, u"inside the deleted folder.bin", 700, &inner);
    ZeroTailDevice device(v.Image(), v.TotalSectors());

    auto s = Search(device);
    ASSERT_EQ(s->result, 0);
    ASSERT_EQ(s->builder.roots.size(), 1u);
    EXPECT_EQ(NameOf(s->builder.roots[0]), "FAT32");
    EXPECT_EQ(Names(s->builder), (std::multiset<std::string>{"Documents", "Reports 2024", "deleted quarterly report.pdf",
                                                           "Old Stuff", "inside the deleted folder.bin"}));
    const auto byName = s->builder.ByName();
    const CFATSearchedPartitionInfo& part = s->search.PartitionInfo();
    EXPECT_EQ(part.GetFlags(), 0xCCu);
    EXPECT_EQ(part.GetClusterBaseSector(), static_cast<std::int64_t>(v.ClusterBase()));
    // The file inside the deleted folder still has its chain in the FAT: its
    // clusters are not free, and it is handed over already marked.
    const std::map<std::string, std::uint16_t> states{
        {"deleted quarterly report.pdf", kStateDeleted}, {"inside the deleted folder.bin", kStateDeleted | kStateDamaged}};
    for (const auto& [name, content] : std::map<std::string, std::vector<std::uint8_t>>{
             {"deleted quarterly report.pdf", gone}, {"inside the deleted folder.bin", inner}}) {
        const Handed& h = byName.at(name);
        EXPECT_EQ(h.state, states.at(name)) << name;
        EXPECT_EQ(h.size, static_cast<std::int64_t>(content.size()));
        EXPECT_EQ(ReadByRuns(device, h.node, part.GetClusterBaseSector(), 1), content) << name;
    }
    // Links by start cluster: the file of the deleted folder points at it.
    EXPECT_EQ(byName.at("inside the deleted folder.bin").parentId, old);
    EXPECT_EQ(byName.at("Old Stuff").id, old);
    EXPECT_EQ(byName.at("Reports 2024").parentId, docs);
    // The deleted folder is handed over last, after the walk.
    EXPECT_EQ(s->builder.nodes.back().name, "Old Stuff");
}

TEST(FatQuickSearch, FolderMetTwice) {
    // A deleted folder entry elsewhere that names the cluster of an earlier
    // deleted folder and was written later replaces it, taking its children;
    // one inside that folder's own subtree would make a cycle and is refused.
    for (bool insideOwnSubtree : {false, true}) {
        SyntheticFat32 v(20000, 1);
        const auto a = v.AddFolder(SyntheticFat32::kRoot, u"Alpha", true);
        const auto data = Pattern(600, 7);
        v.AddFile(a, u"alpha file.txt", 600, &data);
        const auto b = v.AddFolder(insideOwnSubtree ? a : SyntheticFat32::kRoot, u"Beta", insideOwnSubtree);
        Entry e = ShortEntry("\xE5" "AMMA      ", 0x10, a, 0);
        Put(e, 24, DosDate(2024, 6, 1), 2);  // written after Alpha
        v.AppendBytes(b, std::vector<std::uint8_t>(e.begin(), e.end()));
        ZeroTailDevice device(v.Image(), v.TotalSectors());

        auto s = Search(device);
        ASSERT_EQ(s->result, 0);
        const auto names = Names(s->builder);
        if (insideOwnSubtree) {
            EXPECT_EQ(names, (std::multiset<std::string>{"Alpha", "Beta", "alpha file.txt"}));
        } else {
            EXPECT_EQ(names, (std::multiset<std::string>{"Beta", "#AMMA", "alpha file.txt"}));
            EXPECT_EQ(s->builder.ByName().at("#AMMA").id, a);
            EXPECT_EQ(s->builder.ByName().at("#AMMA").parentId, b);
        }
        EXPECT_EQ(s->builder.ByName().at("alpha file.txt").parentId, a);
    }
}

TEST(FatQuickSearch, LongNameAcrossTwoBatches) {
    SyntheticFat32 v(20000, 1);
    const auto big = v.AddFolder(SyntheticFat32::kRoot, u"Big");
    // ".", ".." and filler entries up to two slots before the end of the
    // first batch of 128 clusters; the next name's run crosses into the next.
    std::vector<std::uint8_t> filler;
    for (int i = 0; i < 128 * 16 - 2 - 2; ++i) Append(filler, ShortEntry("FILLER  TXT", 0x20, 0, 0));
    v.AppendBytes(big, filler);
    const auto data = Pattern(100, 9);
    v.AddFile(big, u"a long name that needs three entries.txt", 100, &data, true);
    ZeroTailDevice device(v.Image(), v.TotalSectors());

    auto s = Search(device);
    ASSERT_EQ(s->result, 0);
    EXPECT_EQ(Names(s->builder), (std::multiset<std::string>{"Big", "a long name that needs three entries.txt"}));
}

TEST(FatQuickSearch, UnreadableFolderClusterIsNotParsed) {
    SyntheticFat32 v(20000, 1);
    const auto f = v.AddFolder(SyntheticFat32::kRoot, u"Folder");
    const auto data = Pattern(100, 4);
    std::vector<std::uint8_t> fill;
    for (int i = 0; i < 16 - 2 - 3; ++i) Append(fill, ShortEntry("FILLER  TXT", 0x20, 0, 0));
    v.AppendBytes(f, fill);
    v.AddFile(f, u"first deleted.txt", 100, &data, true);  // fills the folder's first cluster
    v.AddFile(SyntheticFat32::kRoot, u"in between.txt", 100, &data);
    v.AddFile(f, u"second deleted.txt", 100, &data, true);  // in the folder's second cluster
    CMemoryStorageDevice device(v.Image(), 512);
    device.Bytes().resize(std::size_t{v.TotalSectors()} * 512, 0);
    const auto second = v.FatValue(f);
    ASSERT_NE(second, f + 1);
    device.SetUnreadable(static_cast<std::int64_t>(v.ClusterSector(second)), 1);

    auto s = Search(device);
    ASSERT_EQ(s->result, 0);
    // What a failed read left in the buffer is never parsed a second time.
    EXPECT_EQ(Names(s->builder), (std::multiset<std::string>{"Folder", "first deleted.txt"}));
}

TEST(FatWalker, FolderChainThatLoopsIsReadOnce) {
    SyntheticFat32 v(20000, 1);
    const auto f = v.AddFolder(SyntheticFat32::kRoot, u"Looping");
    const auto data = Pattern(100, 5);
    for (int i = 0; i < 20; ++i) v.AddFile(f, u"deleted file " + std::u16string(1, char16_t(u'a' + i)), 100, &data, true);
    ZeroTailDevice device(v.Image(), v.TotalSectors());
    // The folder's chain goes back to its first cluster.
    MapFat fat;
    std::uint32_t c = f;
    for (; v.FatValue(c) != SyntheticFat32::kEnd; c = v.FatValue(c)) fat.entries[c] = v.FatValue(c);
    fat.entries[c] = f;
    ASSERT_NE(c, f);

    RecordingBuilder builder;
    ScriptedProgress progress;
    FatWalkGeometry g = Geometry(v.TotalSectors());
    g.clusterBase = v.ClusterBase();
    FatDirectoryWalker walker({FatWalkMode::kQuick, &builder, &progress}, &device, g, &fat);
    CFileSystemNode* root = walker.MakeRoot();
    CFileNode* folder = CreateFileNode().release();
    auto p = CreateFATFileProperties();
    p->SetAttributes(0x10);
    p->SetStartCluster(f);
    folder->SetProperties(std::move(p));
    root->AddChild(folder);
    FatFolderQueue queue;
    EXPECT_TRUE(walker.ReadFolder(folder, f, queue, false, false));
    EXPECT_EQ(builder.nodes.size(), 20u);
    // Read again from its first cluster: refused.
    EXPECT_FALSE(walker.ReadFolder(folder, f, queue, false, false));
    EXPECT_EQ(builder.nodes.size(), 20u);
    // Dot entries are required of a subfolder and refused for a FAT32 root.
    EXPECT_FALSE(walker.ReadFolder(root, SyntheticFat32::kRoot, queue, false, false));
}

TEST(FatQuickSearch, BootSectorChoiceResultsAndStop) {
    SyntheticFat32 v(20000, 1);
    const auto f = v.AddFolder(SyntheticFat32::kRoot, u"Folder");
    const auto data = Pattern(100, 6);
    v.AddFile(f, u"deleted.txt", 100, &data, true);
    std::vector<std::uint8_t> image = v.Image();

    {  // sector 0 damaged: the backup at sector 6 is used
        auto damaged = image;
        std::fill(damaged.begin(), damaged.begin() + 512, 0);
        ZeroTailDevice device(damaged, v.TotalSectors());
        auto s = Search(device);
        EXPECT_EQ(s->result, 0);
        EXPECT_EQ(Names(s->builder), (std::multiset<std::string>{"Folder", "deleted.txt"}));
    }
    {  // neither
        auto damaged = image;
        std::fill(damaged.begin(), damaged.begin() + 7 * 512, 0);
        ZeroTailDevice device(damaged, v.TotalSectors());
        auto s = Search(device);
        EXPECT_EQ(s->result, CFATQuickSearch::kErrorNoBootSector);
        EXPECT_TRUE(s->builder.roots.empty());
    }
    {  // stopped at once: the root only, and the stop code
        ZeroTailDevice device(image, v.TotalSectors());
        auto s = Search(device, 1);
        EXPECT_EQ(s->result, CFATQuickSearch::kErrorStopped);
        EXPECT_TRUE(s->builder.nodes.empty());
    }
    CFATQuickSearch search;
    ScriptedProgress progress;
    ZeroTailDevice device(image, v.TotalSectors());
    EXPECT_EQ(search.Search(nullptr, &progress), CFATQuickSearch::kErrorMissingArgument);
    EXPECT_EQ(search.Search(&device, nullptr), CFATQuickSearch::kErrorMissingArgument);
}

TEST(FatQuickSearch, ProgressGrowsAndStartsAboveOne) {
    SyntheticFat32 v(20000, 1);
    for (int i = 0; i < 30; ++i) {
        const auto f = v.AddFolder(SyntheticFat32::kRoot, u"folder " + std::u16string(1, char16_t(u'A' + i)));
        v.AddFolder(f, u"inner");
    }
    ZeroTailDevice device(v.Image(), v.TotalSectors());
    auto s = Search(device);
    ASSERT_EQ(s->result, 0);
    ASSERT_GE(s->progress.reports.size(), 3u);
    EXPECT_EQ(s->progress.reports[0].done, 0);
    std::int64_t last = 1;
    for (std::size_t i = 1; i < s->progress.reports.size(); ++i) {
        EXPECT_EQ(s->progress.reports[i].kind, kProgressRunning);
        EXPECT_EQ(s->progress.reports[i].total, 100);
        EXPECT_GT(s->progress.reports[i].done, last);
        last = s->progress.reports[i].done;
    }
}
