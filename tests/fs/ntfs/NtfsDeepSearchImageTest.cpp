// The NTFS deep search over whole disks: the 50-file volume of the quick-
// search tests placed at sector 2048 behind a zeroed partition table. It is
// found and its tree rebuilt whatever the block size; qvscan recovers every
// file byte for byte; after a quick reformat the files whose records lie
// beyond the new $MFT come back by name and folder; a deleted folder whose
// parent record is gone shows up under "Other lost files"; a file in the
// recycle bin gets back the name its information file records, also when no
// $MFT is found; rebuilt partitions are numbered over the targets of a scan.
#include "engine/search/ScanContext.h"
#include "engine/controller/CCompleteRecoveryController.h"
#include "engine/scan/IDirectoryTree.h"
#include "engine/scan/IProgress.h"
#include "engine/scan/IRecoveryFilter.h"
#include "engine/search/DeepBlockFeed.h"
#include "fs/ntfs/NtfsDeepSearch.h"
#include "fs/ntfs/NtfsPartitionTree.h"
#include "tests/fs/ntfs/NtfsDeepScanDoubles.h"
#include "tests/fs/ntfs/NtfsQuickTestVolume.h"

#include <gtest/gtest.h>

#include <map>

using namespace ntfstest;

namespace {

constexpr std::int64_t kStart = 2048;

ByteVec OnDisk(const ByteVec& volume) {
    ByteVec disk(kStart * 512, 0);
    disk.insert(disk.end(), volume.begin(), volume.end());
    disk.resize(disk.size() + 1024 * 512, 0);
    return disk;
}

struct Shown {
    std::int64_t size = 0;
    bool deleted = false;
    bool operator==(const Shown&) const = default;
};
using Listing = std::map<std::string, Shown>;  // path (folders end with '/')

void List(const CFileNode& folder, const std::string& prefix, Listing& out) {
    for (const CFileNode* c = folder.GetFirstChild(); c; c = c->GetNextSibling()) {
        const IFileProperties* p = c->GetProperties();
        const std::string path = prefix + (p && p->GetName() ? p->GetName() : "?") + (c->IsFolderNode() ? "/" : "");
        out[path] = {p ? p->GetFileSize() : 0, p && (p->GetState() & kStateDeleted)};
        List(*c, path, out);
    }
}

// The tree the deep search rebuilds for the partition at sector 2048 when the
// disk is read in blocks of `block` sectors; empty when none is found there.
Listing DeepTree(ByteVec disk, std::int64_t block, std::string* name = nullptr) {
    CMemoryStorageDevice device(std::move(disk), 512);
    CNTFSSearchController search;
    search.Attach({&device, nullptr, nullptr});
    const ScanContext context;
    search.BeginSearch(context);
    AnalyzeInBlocks(device, block, {&search});
    search.EndSearch();
    std::vector<CSearchedPartitionInfo*> candidates;
    search.GetSearchedPartitions(candidates);
    Listing out;
    for (CSearchedPartitionInfo* c : candidates) {
        if (c->GetStartSector() != kStart || c->GetSectorsPerCluster() != 8) continue;
        FileNodeTreePtr root = search.MakePartitionTree(c, 1);
        if (!root) continue;
        if (name && root->GetProperties()) *name = root->GetProperties()->GetName();
        List(*root, "", out);
        break;
    }
    return out;
}

class NtfsDeepSearchImage : public ::testing::Test {
protected:
    void SetUp() override {
        if (!SharedQuickVolume().skipReason.empty()) GTEST_SKIP() << SharedQuickVolume().skipReason;
    }
    static const QuickVolume& V() { return SharedQuickVolume(); }
};

TEST_F(NtfsDeepSearchImage, TreeIsTheSameForBlocksOf4096And7Sectors) {
    const ByteVec disk = OnDisk(V().image);
    std::string name;
    const Listing big = DeepTree(disk, 4096, &name);
    EXPECT_EQ(name, "NTFS 1");
    for (const QuickFile& f : V().files) {
        SCOPED_TRACE(f.path);
        ASSERT_EQ(big.count(f.path), 1u);
        EXPECT_EQ(big.at(f.path).size, static_cast<std::int64_t>(f.content.size()));
        EXPECT_EQ(big.at(f.path).deleted, f.deleted);
    }
    for (const std::string& folder : V().folders) EXPECT_EQ(big.count(folder + "/"), 1u) << folder;
    // Records and index buffers straddle the 7-sector blocks.
    EXPECT_EQ(DeepTree(disk, 7), big);
}

TEST_F(NtfsDeepSearchImage, QuickReformatLeavesTheOldRecordsBeyondTheNewMftFindable) {
    qvtest::TempDir dir;
    const fs::path image = dir.path() / "volume.img";
    qvtest::WriteFileBytes(image, V().image);
    if (!qvtest::RunTool({"mkntfs", "-F", "-q", "-Q", "-s", "512", "-c", "4096", "-L", "NEW", image.string()}).Ok())
        GTEST_SKIP() << "mkntfs failed";
    const Listing tree = DeepTree(OnDisk(qvtest::ReadFileBytes(image)), 4096);
    // The new root has no entries for them: they come back, with their
    // folders, among the lost files.
    for (const QuickFile& f : V().files) {
        SCOPED_TRACE(f.path);
        EXPECT_EQ(tree.count(f.path) + tree.count(std::string(kNtfsOtherLostFilesName) + "/" + f.path), 1u);
    }
}

TEST_F(NtfsDeepSearchImage, DeletedFolderWithoutItsParentRecordIsAmongTheLostFiles) {
    ByteVec volume = V().image;
    Volume vol(volume);
    ASSERT_TRUE(vol.ok);
    const std::int64_t letters = vol.FindRecord(u"letters"), old = vol.FindRecord(u"old");
    ASSERT_GE(letters, 0);
    ASSERT_GE(old, 0);
    std::fill_n(volume.begin() + vol.SectorOf(letters) * 512, 1024, 0);  // the parent record is gone
    ASSERT_TRUE(vol.DeleteRecordIn(volume, old));
    const Listing tree = DeepTree(OnDisk(volume), 4096);
    const std::string lost = std::string(kNtfsOtherLostFilesName) + "/";
    ASSERT_EQ(tree.count(lost + "old/"), 1u);
    EXPECT_TRUE(tree.at(lost + "old/").deleted);
    EXPECT_EQ(tree.count("docs/letters/"), 0u);
    int moved = 0;
    for (const QuickFile& f : V().files) {
        if (!f.path.starts_with("docs/letters/old/") || f.content.empty()) continue;
        EXPECT_EQ(tree.count(lost + f.path.substr(std::string("docs/letters/").size())), 1u) << f.path;
        ++moved;
    }
    EXPECT_GT(moved, 0);
}

// A volume whose recycle bin holds one deleted file: its data "$RAB12CD.txt"
// and its information file "$IAB12CD.txt" naming C:\Users\me\report.txt
// (padded so that both lie in clusters).
std::string MakeRecycledVolume(const fs::path& image, const fs::path& work) {
    if (std::string missing = qvtest::MissingTools({"ntfs-3g", "umount"}); !missing.empty()) return missing;
    if (access("/dev/fuse", R_OK | W_OK) != 0) return "no usable /dev/fuse for the ntfs-3g mount that fills the volume";
    const fs::path mnt = work / "mnt";
    fs::create_directory(mnt);
    if (!qvtest::RunTool({"ntfs-3g", image.string(), mnt.string()}).Ok()) return "ntfs-3g could not mount the image";
    const fs::path bin = mnt / "$RECYCLE.BIN" / "S-1-5-21-1000";
    std::error_code ec;
    fs::create_directories(bin, ec);
    ByteVec info(2000, 0);
    Put64(info, 0, 2);
    Put64(info, 8, 5000);
    const std::u16string original = u"C:\\Users\\me\\report.txt";
    Put32(info, 24, original.size() + 1);
    const ByteVec name = Utf16(original);
    std::copy(name.begin(), name.end(), info.begin() + 28);
    const bool written = !ec && WriteAt(bin / "$IAB12CD.txt", info, std::ios::trunc) &&
                         WriteAt(bin / "$RAB12CD.txt", PatternBytes(5000, 7), std::ios::trunc);
    const bool unmounted = qvtest::RunTool({"umount", mnt.string()}).Ok();
    return written && unmounted ? std::string() : "filling the mounted volume failed";
}

const qvtest::MadeImage& RecycledVolume() {
    qvtest::VolumeRecipe recipe{16 << 20, {"mkntfs", "-F", "-q", "-f", "-s", "512", "-c", "4096", "-L", "BIN"}};
    recipe.fillName = "ntfs recycle bin: $RAB12CD.txt and $IAB12CD.txt";
    recipe.fill = MakeRecycledVolume;
    return qvtest::Volume(recipe);
}

TEST(NtfsDeepSearchRecycleBin, DataFileGetsBackItsNameFromItsInformationFile) {
    const qvtest::MadeImage& made = RecycledVolume();
    if (!made.Ok()) GTEST_SKIP() << made.skipReason;
    const Listing tree = DeepTree(OnDisk(qvtest::ReadFileBytes(made.path)), 4096);
    EXPECT_EQ(tree.count("$RECYCLE.BIN/S-1-5-21-1000/report.txt"), 1u);
    EXPECT_EQ(tree.count("$RECYCLE.BIN/S-1-5-21-1000/$IAB12CD.txt"), 1u);
}

// The same volume whose $MFT lost its first cluster: no $MFT group is found,
// every record is an orphan, and the parentless recycle bin keeps the SID
// folder and the recycled files it takes in.
TEST(NtfsDeepSearchRecycleBin, RecycledFilesStayWhenTheMftStartIsGone) {
    const qvtest::MadeImage& made = RecycledVolume();
    if (!made.Ok()) GTEST_SKIP() << made.skipReason;
    ByteVec volume = qvtest::ReadFileBytes(made.path);
    const Volume vol(volume);
    ASSERT_TRUE(vol.ok);
    std::fill_n(volume.begin() + vol.mftSector * 512, 4096, 0);
    const Listing tree = DeepTree(OnDisk(volume), 4096);
    const std::string bin = std::string(kNtfsOtherLostFilesName) + "/$RECYCLE.BIN/S-1-5-21-1000/";
    ASSERT_EQ(tree.count(bin + "report.txt"), 1u);
    EXPECT_EQ(tree.at(bin + "report.txt").size, 5000);
    EXPECT_EQ(tree.count(bin + "$IAB12CD.txt"), 1u);
}

// Every target of one scan shares the result view: its rebuilt partitions
// are numbered on over the targets, and from 1 again in the next scan.
class RootNames : public IDirectoryTree {
public:
    void SetRootCaption(const char*) override {}
    void AddFileNodes(const std::vector<CFileNode*>&, int) override {}
    void AddFileTree(CFileNode* root, int flag) override {
        if (flag == 1 && root && root->GetProperties()) names.push_back(root->GetProperties()->GetName());
    }
    void RemoveFileTree(CFileNode*) override {}
    void SetBusy(int) override {}
    void CountFile(CFileNode*) override {}
    void RefreshNode(CFileNode*) override {}
    std::vector<std::string> names;
};

TEST_F(NtfsDeepSearchImage, RebuiltPartitionsAreNumberedOverTheTargetsOfOneScan) {
    std::vector<std::unique_ptr<CMemoryStorageDevice>> targets;  // outlive the controller's trees
    CCompleteRecoveryController controller([] {
        CCompleteRecoveryController::DeepSearches searches;
        searches.push_back(std::make_unique<CNTFSSearchController>());
        return searches;
    });
    Everything filter;
    controller.SetRecoveryFilter(&filter);
    Running progress;
    RootNames trees;
    auto scanTwoTargets = [&] {
        controller.SetScanContext(ScanContext{});  // a scan of its own, numbered from 1
        for (int target = 0; target < 2; ++target) {
            targets.push_back(std::make_unique<CMemoryStorageDevice>(OnDisk(V().image), 512));
            ASSERT_EQ(controller.DoScan(targets.back().get(), &progress, &trees, "deep", 0), 0);
        }
    };
    scanTwoTargets();
    scanTwoTargets();
    EXPECT_EQ(trees.names, (std::vector<std::string>{"NTFS 1", "NTFS 2", "NTFS 1", "NTFS 2"}));
}

#ifdef QVSCAN_PATH

TEST_F(NtfsDeepSearchImage, QvscanDeepFindsTheVolumeAndRecoversEveryFileByteForByte) {
    qvtest::TempDir dir;
    const fs::path disk = dir.path() / "disk.img", out = dir.path() / "out";
    qvtest::WriteFileBytes(disk, OnDisk(V().image));
    const qvtest::ToolRun run = qvtest::RunTool({QVSCAN_PATH, "deep", disk.string(), "--recover", out.string()});
    ASSERT_TRUE(run.Ok()) << run.Describe();
    EXPECT_NE(run.out.find("# partition 2048 "), std::string::npos) << run.out;
    for (const QuickFile& f : V().files) {
        SCOPED_TRACE(f.path);
        ASSERT_TRUE(fs::exists(out / f.path));
        EXPECT_TRUE(qvtest::ReadFileBytes(out / f.path) == f.content);
    }
}

#endif

}  // namespace
