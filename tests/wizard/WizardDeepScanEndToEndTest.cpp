// The deep pass in the whole wizard, over an NTFS image served as the only
// disk: choosing its volume, which is not mounted, runs the engine's deep
// controller with a scripted deep search registered, whose rebuilt FAT32
// partition becomes the result; that result is saved by the save command and
// loaded again by the import, file for file.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "app/ResourceManager.h"
#include "app/scanresult/ScanResultJobs.h"
#include "app/scanresult/ScanResultProgress.h"
#include "engine/CFileNode.h"
#include "engine/PropertyKinds.h"
#include "engine/builder/IDirectoryTreeBuilder.h"
#include "engine/search/CSearchedPartitionInfo.h"
#include "engine/search/FileSystemSearches.h"
#include "engine/search/IFileSystemSearchController.h"
#include "fs/fat/CFATFileProperties.h"
#include "platform/ui/PumpingWait.h"
#include "tests/wizard/EndToEndHarness.h"
#include "tests/wizard/RecoveryTestSupport.h"

using namespace UiCtrl;

namespace {

constexpr std::int64_t kRootId = 2;

FileNodePtr FatNode(const char* name, std::int64_t id, std::int64_t parent, bool folder) {
    auto props = CreateFATFileProperties();
    props->SetName(name);
    props->SetAttributes(folder ? 0x10 : 0x20);
    props->SetFileSize(folder ? 0 : 1000);
    props->SetState(kStateDeleted);
    FileNodePtr node = CFileNode::Create();
    node->SetID(id);
    node->SetParentID(parent);
    node->SetProperties(std::move(props));
    return node;
}

// A FAT deep search that "rebuilds" one FAT32 partition over the whole device
// and fills its tree with a folder and two deleted files.
class ScriptedFatSearch : public IPartitionDeepSearch {
public:
    void Attach(const DeepSearchSetup& setup) override {
        builder_ = setup.builder;
        device_ = setup.device;
    }
    int GetSearchedPartitions(std::vector<CSearchedPartitionInfo*>& out) override {
        out.push_back(&candidate_);
        return 1;
    }
    void BeginSearch(const ScanContext&) override {
        auto root = std::make_unique<CFileSystemNode>();
        root->SetID(kRootId);
        root->SetParentID(-1);
        root->SetFileSystemType(FsType::kFat32);
        root->SetProperties(root->CreateRootProperties());
        builder_->AddRootNode(std::move(root));  // a refused root comes back and goes
        candidate_.SetType(FsType::kFat32);
        candidate_.SetTotalSectors(device_->GetSectorCount());
        candidate_.SetSectorsPerCluster(8);
        candidate_.evidenceScore = 100;
        candidate_.SetSearchController(this);
    }
    void AnalyzeBlock(const DeepBlock&) override {}
    void BuildPartitionTree(std::vector<CSearchedPartitionInfo*>& p) override {
        builder_->AddPartitionNode(FatNode("docs", 10, kRootId, true), p.front());
        builder_->AddPartitionNode(FatNode("deep-letter.txt", 11, kRootId, false), p.front());
        builder_->AddPartitionNode(FatNode("deep-photo.jpg", 12, 10, false), p.front());
    }
    void AddLostFiles(std::vector<CSearchedPartitionInfo*>&) override {}
    int ResolveFileDataRuns(CFileNode*, CSearchedPartitionInfo*) override { return 1; }
    SearchKind GetFileSystemKind() override { return SearchKind::kFat; }

private:
    class Candidate : public CSearchedPartitionInfo {
    public:
        SearchKind GetKind() const override { return SearchKind::kFat; }
    };
    IDirectoryTreeBuilder* builder_ = nullptr;
    IStorageDevice* device_ = nullptr;
    Candidate candidate_;
};

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

TEST(WizardDeepScan, ChosenDeepPassRunsTheDeepControllerAndItsResultRoundTrips) {
    qvtest::TempDir dir;
    const e2e::NtfsImage image = e2e::MakeNtfsImage(dir.path(), "DEEPVOL", {"kept-notes.txt"}, {"lost-letter.txt"});
    if (!image.skipReason.empty()) GTEST_SKIP() << image.skipReason;
    rectest::AnsweringPrompts prompts;  // the start page's tips and questions

    e2e::WizardSession session(image.path.string());
    // After the session's start-up, which registers the file systems' own
    // searches; in the NTFS slot, in place of the NTFS deep search, so that
    // the result is the scripted one.
    ScopedFileSystemMaker<DeepSearchCreator> scripted(FsType::kNtfs, &FileSystemMakers::deepSearch,
                                                     [] { return std::make_unique<ScriptedFatSearch>(); });
    ScopedFileSystemMaker<DeepSearchCreator> noFatDeep(FsType::kFat32, &FileSystemMakers::deepSearch, {});
    CQMTUIDlg& dialog = session.Dialog();
    RecoveryGraph& graph = session.Graph();
    ASSERT_TRUE(session.ClickNext());
    ASSERT_TRUE(session.WaitLocationReady());
    ASSERT_NE(session.ClickTile("DEEPVOL"), nullptr);
    // The image's volume is not mounted: the page's choice is the deep pass,
    // and with a deep search registered the deep controller runs it.
    ASSERT_TRUE(session.ClickScan());
    ASSERT_TRUE(session.WaitScanEnd());
    ASSERT_EQ(graph.GetScanMode(), kModeDeepScan);
    const std::vector<std::string> deep = Sorted(e2e::PathTreeFiles());
    EXPECT_TRUE(e2e::AnyEndsWith(deep, "deep-letter.txt"));
    EXPECT_TRUE(e2e::AnyEndsWith(deep, "docs/deep-photo.jpg"));
    EXPECT_FALSE(e2e::AnyEndsWith(deep, "lost-letter.txt")) << "the NTFS volume was not read by a quick search";
    EXPECT_EQ(graph.GetFoundFiles(), 2);
    RecoveryGraphWnd& page = dialog.ResultsPage();

    // Saved and loaded as the scan-result dialog's worker does it, for the
    // session's own driver; the load follows a return to the start page.
    const std::string saved = (dir.path() / "deep.rsf").string();
    const auto onWorker = [](const std::function<bool()>& job) {
        std::atomic<int> result{-1};
        std::thread worker([&] { result = job() ? 1 : 0; });
        platform::ui::WaitWhilePumping([&] { return result.load() >= 0; }, 30000);
        worker.join();
        return result.load() == 1;
    };
    ScanResultProgress saving;
    ASSERT_TRUE(onWorker([&] { return ExportScanResult(saved, nullptr, graph, saving); }));
    page.SendMessage(platform::ui::WM_COMMAND, kPageGoHome, 0);
    wiztest::Deliver();
    ASSERT_TRUE(e2e::PathTreeFiles().empty());
    ScanResultProgress loading;
    ASSERT_TRUE(onWorker([&] { return ImportScanResult(saved, graph, loading); }));
    wiztest::Deliver();
    EXPECT_EQ(graph.GetScanMode(), kModeLoadedResults);
    EXPECT_EQ(Sorted(e2e::PathTreeFiles()), deep);
    EXPECT_EQ(graph.GetFoundFiles(), 2);
}

}  // namespace
