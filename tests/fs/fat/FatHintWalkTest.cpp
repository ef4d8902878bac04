// The deep scan's walk of a rebuilt FAT partition from the directory records:
// folders are read only from records that sit where their cluster begins,
// folders whose parents name each other end under "Lost Folders" instead of
// in a loop, and orphan directory clusters become DIR<n> folders there.
#include "fs/fat/FatHintWalk.h"

#include "SyntheticFat32.h"
#include "fs/fat/FatDirectoryWalker.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace fat_test;

constexpr std::uint32_t kVolumeSectors = 70000;

std::string NameOf(const CFileNode* n) {
    const IFileProperties* p = n->GetProperties();
    return p && p->GetName() ? p->GetName() : "";
}

// Paths below the root; stops at a node seen twice, so a loop cannot hang it.
std::set<std::string> Paths(const CFileNode* root, bool* loop) {
    std::set<std::string> out;
    std::set<const CFileNode*> seen{root};
    std::vector<std::pair<const CFileNode*, std::string>> stack{{root, ""}};
    *loop = false;
    while (!stack.empty()) {
        auto [node, path] = stack.back();
        stack.pop_back();
        for (const CFileNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) {
            if (!seen.insert(c).second) {
                *loop = true;
                return out;
            }
            std::string name = NameOf(c);
            // Made-up folder numbers go on across tests: compare them as "DIR".
            if (name.rfind("DIR", 0) == 0) name = "DIR";
            const std::string child = path.empty() ? name : path + "/" + name;
            out.insert(child);
            stack.emplace_back(c, child);
        }
    }
    return out;
}

// The walk's view of a synthetic FAT32 volume with one sector per cluster.
FatWalkGeometry Geometry(const SyntheticFat32& volume) {
    FatWalkGeometry g;
    g.fatType = 2;
    g.sectorsPerCluster = 1;
    g.clusterBase = volume.ClusterBase();
    g.totalSectors = kVolumeSectors;
    return g;
}

TEST(FatHintWalk, FoldersNamingEachOtherAsParentEndUnderLostFolders) {
    SyntheticFat32 volume(kVolumeSectors, 1);
    const std::uint32_t a = volume.AddFolder(SyntheticFat32::kRoot, u"A");
    const std::uint32_t b = volume.AddFolder(a, u"B");
    volume.AddFile(b, u"inside b.txt", 10);
    // A's ".." now names B: each claims the other as parent.
    std::vector<std::uint8_t> dotDot = {static_cast<std::uint8_t>(b >> 16), static_cast<std::uint8_t>(b >> 24)};
    volume.Write(volume.ClusterSector(a) * 512 + 32 + 20, dotDot);
    volume.Write(volume.ClusterSector(a) * 512 + 32 + 26,
                 {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(b >> 8)});
    // A directory cluster nothing points to any more.
    const std::uint32_t orphan = volume.AddFolder(SyntheticFat32::kRoot, u"ORPHAN");
    volume.AddFile(orphan, u"kept.txt", 10);
    ZeroTailDevice device(volume.Image(), kVolumeSectors);

    const FatWalkGeometry g = Geometry(volume);
    FatDirectoryWalker walker(FatWalkOwner{FatWalkMode::kDeep, nullptr, nullptr}, &device, g, nullptr);

    const std::int64_t aSector = static_cast<std::int64_t>(volume.ClusterSector(a));
    const FatDirectoryClusterMap records = {
        {aSector, a, b},
        {static_cast<std::int64_t>(volume.ClusterSector(b)), b, a},
        // A record whose "." names A but that lies elsewhere is not A.
        {aSector + 500, a, 0},
        // The orphan's first sector seen without its dot entries: its entries
        // come back in a DIR folder.
        {static_cast<std::int64_t>(volume.ClusterSector(orphan)), FatDirectorySectorRecord::kNoCluster,
         FatDirectorySectorRecord::kNoCluster},
    };
    FileNodeTreePtr root = WalkFromHints(walker, records);
    ASSERT_TRUE(root);
    bool loop = false;
    const std::set<std::string> paths = Paths(root.get(), &loop);
    EXPECT_FALSE(loop);
    const std::set<std::string> expected = {"Lost Folders", "Lost Folders/DIR", "Lost Folders/DIR/B",
                                            "Lost Folders/DIR/B/inside b.txt", "Lost Folders/DIR/kept.txt"};
    std::string all;
    for (const auto& p : paths) all += p + "\n";
    EXPECT_EQ(paths, expected) << all;
    EXPECT_TRUE(walker.FolderMap().empty()) << "the tree was handed over whole";
}

// A folder read before its place is known belongs to the walker until it is
// placed; a walk given up before that frees it with what was read into it.
TEST(FatHintWalk, LooseFolderGoesWithTheWalkerTogetherWithItsContent) {
    SyntheticFat32 volume(kVolumeSectors, 1);
    const std::uint32_t a = volume.AddFolder(SyntheticFat32::kRoot, u"A");
    volume.AddFile(a, u"inside a.txt", 10);
    ZeroTailDevice device(volume.Image(), kVolumeSectors);
    const FatWalkGeometry g = Geometry(volume);
    FilePropertiesRef inner;
    {
        FatDirectoryWalker walker(FatWalkOwner{FatWalkMode::kDeep, nullptr, nullptr}, &device, g, nullptr);
        walker.MakeRoot();
        CFileNode* loose = walker.KeepLoose(walker.MakeLostDirNode(a, 0));
        walker.FolderMap()[a] = loose;
        FatFolderQueue queue;
        ASSERT_TRUE(walker.ReadFolder(loose, a, queue, false, true));
        ASSERT_NE(loose->GetFirstChild(), nullptr);
        EXPECT_EQ(NameOf(loose->GetFirstChild()), "inside a.txt");
        inner = loose->GetFirstChild()->SharedProperties();
        EXPECT_EQ(inner->GetRefCount(), 2);
    }
    EXPECT_EQ(inner->GetRefCount(), 1) << "the file's node went with the loose folder it was read into";
}

}  // namespace

namespace {

// A walk in which every folder finds its parent lists no "Lost Folders",
// also when a cluster only looked like a directory and gave no folder.
TEST(FatHintWalk, NoLostFoldersFolderWhenNothingGoesThere) {
    SyntheticFat32 volume(kVolumeSectors, 1);
    const std::uint32_t a = volume.AddFolder(SyntheticFat32::kRoot, u"A");
    volume.AddFile(a, u"inside a.txt", 10);
    ZeroTailDevice device(volume.Image(), kVolumeSectors);
    const FatWalkGeometry g = Geometry(volume);
    const std::int64_t aSector = static_cast<std::int64_t>(volume.ClusterSector(a));
    const FatDirectorySectorRecord aRecord{aSector, a, 0};
    // A zeroed cluster seen as a directory sector without dot entries.
    const FatDirectorySectorRecord blank{static_cast<std::int64_t>(volume.ClusterSector(a + 50)),
                                         FatDirectorySectorRecord::kNoCluster, FatDirectorySectorRecord::kNoCluster};
    struct Case {
        const char* what;
        FatDirectoryClusterMap records;
    };
    const Case cases[] = {
        {"every folder placed", {aRecord}},
        {"a cluster that gave no folder", {aRecord, blank}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FatDirectoryWalker walker(FatWalkOwner{FatWalkMode::kDeep, nullptr, nullptr}, &device, g, nullptr);
        FileNodeTreePtr root = WalkFromHints(walker, c.records);
        ASSERT_TRUE(root);
        bool loop = false;
        const std::set<std::string> paths = Paths(root.get(), &loop);
        EXPECT_FALSE(loop);
        std::string all;
        for (const auto& p : paths) all += p + "\n";
        // A is read from its own cluster (the root, which names it, is not):
        // a DIR folder, found under its parent, the root.
        EXPECT_EQ(paths, (std::set<std::string>{"DIR", "DIR/inside a.txt"})) << all;
    }
}

}  // namespace
