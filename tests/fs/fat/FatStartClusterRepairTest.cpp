// The FAT32 start-cluster repair inside a quick search: a deleted file whose
// entry lost the high half of its start cluster is read from the estimate its
// neighbours give when a live file holds the cluster its low half names.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "FatDeepScanRun.h"
#include "SyntheticFat32.h"
#include "engine/IDataRunList.h"
#include "engine/controller/CCompleteRecoveryController.h"
#include "engine/search/ScanContext.h"
#include "fs/fat/CFATQuickSearch.h"
#include "fs/fat/CFATFileProperties.h"
#include "fs/fat/CFatCompleteSearch.h"
#include "fs/fat/FatDirectoryWalker.h"
#include "fs/fat/FatFileSystems.h"
#include "fs/fat/FatStartClusterRepairs.h"

using namespace fat_test;

namespace {

// Clears the high half of the start cluster in the short entry naming `cluster`.
void ClearHighHalf(std::vector<std::uint8_t>& image, std::uint64_t folderSector, std::uint32_t cluster) {
    const std::size_t at = folderSector * SyntheticFat32::kSector;
    for (std::size_t off = at; off + 32 <= at + SyntheticFat32::kSector; off += 32) {
        const std::uint32_t low = image[off + 26] | image[off + 27] << 8;
        const std::uint32_t high = image[off + 20] | image[off + 21] << 8;
        if ((high << 16 | low) != cluster || image[off + 11] == 0x0F) continue;
        image[off + 20] = image[off + 21] = 0;
        return;
    }
    FAIL() << "no entry names cluster " << cluster;
}

// The cluster the first run starts at (runs count from cluster 2).
std::int64_t FirstRunCluster(const Handed& h) {
    const auto runs = h.node->GetProperties()->CreateDataRunList();
    return runs && runs->GetRunCount() ? runs->Runs()[0].start + 2 : -1;
}

struct Repair : ::testing::Test {
    SyntheticFat32 volume{200000, 1};
    std::uint32_t docs = 0, neighbour = 0, lost = 0;
    std::map<std::string, bool> firstHeld;  // by name, from the last Scan

    void SetUp() override {
        docs = volume.AddFolder(SyntheticFat32::kRoot, u"Docs");
        // Both above cluster 0x10000: a live neighbour of 20 clusters, then
        // the deleted file right behind it.
        neighbour = volume.AddFile(docs, u"neighbour.bin", 20 * 512);
        lost = volume.AddFile(docs, u"lost.bin", 5 * 512, nullptr, true);
        ASSERT_GT(lost, 0x10000u);
        ASSERT_EQ(lost, neighbour + 20);
    }
    std::map<std::string, Handed> Scan(std::vector<std::uint8_t>& image, const ScanContext& context = {}) {
        RegisterFatFileSystems();
        ZeroTailDevice device(image, volume.TotalSectors());
        RecordingBuilder builder;
        ScriptedProgress progress(-1);
        CFATQuickSearch search;
        search.SetScanContext(context);
        search.SetTreeBuilder(&builder);
        EXPECT_EQ(search.Search(&device, &progress), 0);
        std::map<std::string, Handed> byName = builder.ByName();
        // The builder owns the nodes: keep what the test reads.
        // The repair runs after the folder was read, on properties the
        // builder shares: their state as the walk left them.
        firstHeld.clear();
        for (auto& [name, h] : byName) {
            firstHeld[name] = h.node->GetProperties()->GetClusterDoubt().firstHeld;
            h.id = FirstRunCluster(h);
            h.state = h.node->GetProperties()->GetState();
            h.node = nullptr;
        }
        return byName;
    }
};

}  // namespace

TEST_F(Repair, TheLowHalfStaysUnlessALiveFileHoldsItsCluster) {
    const std::uint32_t low = lost & 0xFFFF;
    const struct {
        const char* what;
        std::vector<std::uint32_t> held;  // clusters a live file holds now
        bool program;                     // a program starts at the low half's cluster
        std::int64_t firstRun;            // -1: no run
        std::uint16_t state;
        bool firstHeld;  // said of a file whose entry's cluster a live file holds and that has no runs
    } cases[] = {
        {"a live file holds the low half's cluster: the neighbours give the start", {low}, false,
         static_cast<std::int64_t>(lost), kStateDeleted, false},
        {"the low half's cluster is free: the entry's own start stays", {}, false, low, kStateDeleted, false},
        // A known file there is no reason to stay: it belongs to the live file.
        {"a live program starts at the low half's cluster", {low}, true, static_cast<std::int64_t>(lost),
         kStateDeleted, false},
        // Both places taken: the neighbours say the entry's cluster is not the
        // file's start, so nothing is read from another file's clusters and
        // the listing says why.
        {"the neighbours' start is held too", {low, lost}, false, -1, kStateDeleted | kStateDamaged, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SyntheticFat32 copy = volume;
        for (std::uint32_t cluster : c.held) copy.SetFat(cluster, SyntheticFat32::kEnd);
        std::vector<std::uint8_t> image = copy.Image();
        ClearHighHalf(image, volume.ClusterSector(docs), lost);
        if (c.program) {
            const std::size_t at = volume.ClusterSector(low) * SyntheticFat32::kSector;
            if (image.size() < at + 512) image.resize(at + 512, 0);
            image[at] = 'M';
            image[at + 1] = 'Z';
            image[at + 60] = 0x80;
            image[at + 0x80] = 'P';
            image[at + 0x81] = 'E';
        }
        const auto found = Scan(image);
        ASSERT_TRUE(found.contains("lost.bin"));
        EXPECT_EQ(found.at("lost.bin").state, c.state);
        EXPECT_EQ(found.at("lost.bin").id, c.firstRun);
        EXPECT_EQ(firstHeld.at("lost.bin"), c.firstHeld);
    }
}

// The deep scan of the whole volume (no partition table) walks the rebuilt
// tree with the same repair: the deleted file, whose low half names a cluster
// a live file holds, is read from the cluster its neighbours give.
TEST_F(Repair, TheDeepScanRepairsTheStartClusterToo) {
    volume.SetFat(lost & 0xFFFF, SyntheticFat32::kEnd);  // a live file holds the low half's cluster
    std::vector<std::uint8_t> image = volume.Image();
    ClearHighHalf(image, volume.ClusterSector(docs), lost);
    ZeroTailDevice device(image, volume.TotalSectors());
    const FatDeepScanRun scan(device);
    ASSERT_EQ(scan.result, 0);

    std::vector<const CFileNode*> found;
    scan.ForEachNode([&](const CFileNode& node, const std::string&) {
        if (NameOf(&node) == "lost.bin") found.push_back(&node);
    });
    ASSERT_EQ(found.size(), 1u);
    const auto runs = found[0]->GetProperties()->CreateDataRunList();
    ASSERT_TRUE(runs && runs->GetRunCount());
    EXPECT_EQ(runs->Runs()[0].start + 2, static_cast<std::int64_t>(lost));
}

namespace {

// A folder node of FAT properties: name, state, start cluster.
CFileNode* FolderNode(const char* name, std::uint16_t state, std::uint32_t cluster) {
    auto p = CreateFATFileProperties();
    p->SetName(name);
    p->SetAttributes(static_cast<std::uint16_t>(p->GetAttributes() | kAttrFolder));
    p->SetState(state);
    p->SetStartCluster(cluster);
    CFileNode* node = CreateFileNode().release();
    node->SetProperties(std::move(p));
    return node;
}

std::string NameOf(const CFileNode* node) { return node->GetProperties()->GetName(); }

// In a deep walk, an empty deleted folder entry whose start cluster lost its
// high half takes over the folder rebuilt from the directory cluster with the
// same low 16 bits: the node with the content gets the entry's name and
// state, the entry the full cluster. Each rebuilt folder is taken once; an
// entry with content, a live one and one without a match stay as they are.
TEST(LostFolderMatch, AnEmptyDeletedEntryTakesOverTheRebuiltFolderWithItsLowHalf) {
    FileNodeTreePtr root(FolderNode("ROOT", 0, 2));
    CFileNode* dir1 = root->AddChild(FolderNode("DIR1", 9, 0x12345));
    dir1->AddChild(FolderNode("inside", 0, 0x12400));
    CFileNode* dir2 = root->AddChild(FolderNode("DIR2", 9, 0x32345));
    CFileNode* photos = root->AddChild(FolderNode("PHOTOS", kStateDeleted, 0x2345));
    CFileNode* again = root->AddChild(FolderNode("AGAIN", kStateDeleted, 0x2345));
    CFileNode* live = root->AddChild(FolderNode("LIVE", 0, 0x2345));
    CFileNode* nomatch = root->AddChild(FolderNode("NOMATCH", kStateDeleted, 0x0777));

    FatWalkGeometry g;
    g.fatType = 2;
    g.sectorsPerCluster = 1;
    g.rootCluster = 2;
    g.clusterBase = 100;
    g.totalSectors = 1000;
    FatDirectoryWalker walker(FatWalkOwner{FatWalkMode::kDeep, nullptr, nullptr}, nullptr, g, nullptr);
    FatStartClusterRepair repair;
    repair.MatchLostFolders(walker, root.get());

    EXPECT_EQ(NameOf(dir1), "PHOTOS") << "the content's node carries the entry's name";
    EXPECT_EQ(FatPropertiesOf(dir1)->GetState(), kStateDeleted);
    EXPECT_EQ(FatPropertiesOf(dir1)->GetStartCluster(), 0x12345u) << "with the full cluster";
    EXPECT_EQ(NameOf(dir1->GetFirstChild()), "inside");
    EXPECT_EQ(NameOf(photos), "DIR1") << "the entry's node carries the made-up properties";
    EXPECT_EQ(NameOf(dir2), "AGAIN") << "the next entry takes the next rebuilt folder";
    EXPECT_EQ(FatPropertiesOf(dir2)->GetStartCluster(), 0x32345u);
    EXPECT_EQ(NameOf(again), "DIR2");
    EXPECT_EQ(NameOf(live), "LIVE");
    EXPECT_EQ(FatPropertiesOf(live)->GetStartCluster(), 0x2345u);
    EXPECT_EQ(NameOf(nomatch), "NOMATCH");
}

}  // namespace
