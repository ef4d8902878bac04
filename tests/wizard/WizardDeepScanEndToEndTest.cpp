// The deep pass in the whole wizard, over an NTFS image served as the only
// disk: the quick pass finds the deleted files and offers the deep pass; the
// strip's deep-scan button runs the engine's deep controller with a scripted
// deep search registered, whose rebuilt FAT32 partition replaces the quick
// results; that result is saved by the save command and loaded again by the
// import, file for file.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/ResourceManager.h"
#include "engine/CFileNode.h"
#include "engine/PropertyKinds.h"
#include "engine/builder/IDirecotryTreeBuilder.h"
#include "engine/search/CSearchedPartitionInfo.h"
#include "engine/search/DeepSearchRegistry.h"
#include "engine/search/IFileSystemSearchController.h"
#include "fs/fat/CFATFileProperties.h"
#include "platform/ui/PumpingWait.h"
#include "tests/wizard/EndToEndHarness.h"
#include "tests/wizard/RecoveryTestSupport.h"
#include "wizard/main/ProgramHooks.h"
#include "wizard/results/ResultsPageHooks.h"

using namespace UiCtrl;

namespace {

constexpr std::int64_t kRootId = 2;

CFileNode* FatNode(const char* name, std::int64_t id, std::int64_t parent, bool folder) {
    auto* props = static_cast<CFATFileProperties*>(CreateFileProperties(kPropertyKindFat));
    props->SetName(name);
    props->SetAttributes(folder ? 0x10 : 0x20);
    props->SetFileSize(folder ? 0 : 1000);
    props->SetState(kStateDeleted);
    CFileNode* node = CFileNode::Create();
    node->SetID(id);
    node->SetParentID(parent);
    node->SetProperties(props);
    return node;
}

// A FAT deep search that "rebuilds" one FAT32 partition over the whole device
// and fills its tree with a folder and two deleted files.
class ScriptedFatSearch : public ICompleteFileSystemSearchController {
public:
    void SetTreeBuilder(IDirecotryTreeBuilder* builder) override { builder_ = builder; }
    int GetSearchedPartitions(std::vector<CSearchedPartitionInfo*>& out) override {
        out.push_back(&candidate_);
        return 1;
    }
    void SetDevice(IStorageDevice* device) override { device_ = device; }
    void SetBatchSectors(int) override {}
    void BeginSearch() override {
        CFileSystemNode* root = CFileSystemNode::Create();
        root->SetID(kRootId);
        root->SetParentID(-1);
        root->SetFileSystemType(kFsFat32);
        root->SetProperties(root->CreateRootProperties());
        if (!builder_->AddRootNode(root)) delete root;
        candidate_.SetType(kFsFat32);
        candidate_.SetTotalSectors(device_->GetSectorCount());
        candidate_.SetSectorsPerCluster(8);
        candidate_.evidenceScore = 100;
        candidate_.SetSearchController(this);
    }
    int AnalyzeSectors(std::int64_t, std::int64_t) override { return 1; }
    void SetRawFileStore(CRawFileStore*) override {}
    void BuildPartitionTree(std::vector<CSearchedPartitionInfo*>& p) override {
        builder_->AddPartitionNode(FatNode("docs", 10, kRootId, true), p.front());
        builder_->AddPartitionNode(FatNode("deep-letter.txt", 11, kRootId, false), p.front());
        builder_->AddPartitionNode(FatNode("deep-photo.jpg", 12, 10, false), p.front());
    }
    void AddLostFiles(std::vector<CSearchedPartitionInfo*>&) override {}
    int QueryFile(CFileNode*, CSearchedPartitionInfo*) override { return 1; }
    int ResolveFileDataRuns(CFileNode*, CSearchedPartitionInfo*) override { return 1; }
    int SaveSearchState(IRSData*) override { return 1; }
    int LoadSearchState(IRSData*) override { return 1; }
    int GetFileSystemKind() override { return kSearchKindFat; }

private:
    class Candidate : public CSearchedPartitionInfo {
    public:
        int GetKind() const override { return 1; }
    };
    IDirecotryTreeBuilder* builder_ = nullptr;
    IStorageDevice* device_ = nullptr;
    Candidate candidate_;
};

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

TEST(WizardDeepScan, OfferedDeepPassRunsTheDeepControllerAndItsResultRoundTrips) {
    ntfstest::TempDir dir;
    const e2e::NtfsImage image = e2e::MakeNtfsImage(dir.Path(), "DEEPVOL", {"kept-notes.txt"}, {"lost-letter.txt"});
    if (!image.skipReason.empty()) GTEST_SKIP() << image.skipReason;
    InstallProgramHooks();
    ASSERT_TRUE(RegisterDeepSearch(kDeepSearchFat, [] { return std::make_unique<ScriptedFatSearch>(); }));
    struct Restore {
        ~Restore() {
            UnregisterDeepSearch(kDeepSearchFat);
            SetResultsPageHooks({});
        }
    } restore;
    rectest::AnsweringPrompts prompts;

    e2e::WizardSession session(image.path.string());
    CQMTUIDlg& dialog = session.Dialog();
    RecoveryGraph& graph = session.Graph();
    ASSERT_TRUE(session.ClickNext());
    ASSERT_TRUE(session.WaitLocationReady());
    ASSERT_NE(session.ClickTile("DEEPVOL"), nullptr);
    ASSERT_TRUE(session.ClickScan());
    ASSERT_TRUE(session.WaitScanEnd());
    ASSERT_EQ(graph.GetScanMode(), kModeQuickScan);
    ASSERT_TRUE(e2e::AnyEndsWith(e2e::PathTreeFiles(), "lost-letter.txt"));
    EXPECT_EQ(std::count(prompts.texts.begin(), prompts.texts.end(), LoadLangString("canDeepScan")), 1)
        << "files found: the deep pass is offered";

    // The offered deep pass, from the strip's button.
    RecoveryGraphWnd& page = dialog.ResultsPage();
    page.Strip().SendMessage(platform::ui::WM_COMMAND, kStripDeepScan, 0);
    ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return graph.GetScanMode() == kModeDeepScan; }, 10000));
    ASSERT_TRUE(session.WaitScanEnd());
    const std::vector<std::string> deep = Sorted(e2e::PathTreeFiles());
    EXPECT_TRUE(e2e::AnyEndsWith(deep, "deep-letter.txt"));
    EXPECT_TRUE(e2e::AnyEndsWith(deep, "docs/deep-photo.jpg"));
    EXPECT_FALSE(e2e::AnyEndsWith(deep, "lost-letter.txt")) << "the deep result replaced the quick one";
    EXPECT_EQ(graph.GetFoundFiles(), 2);

    // Saved by the save command, loaded by the import: the same files.
    const std::string saved = (dir.Path() / "deep.rsf").string();
    prompts.savePath = saved;
    EXPECT_EQ(page.SendMessage(platform::ui::WM_COMMAND, kPageSaveScan, 0), 0);
    ASSERT_TRUE(std::filesystem::exists(saved));
    prompts.openPath = saved;
    QWidget* shown = nullptr;
    ASSERT_EQ(dialog.OnImportScanResult(&shown), 0);
    wiztest::Deliver();
    EXPECT_EQ(graph.GetScanMode(), kModeLoadedResults);
    EXPECT_EQ(Sorted(e2e::PathTreeFiles()), deep);
}

}  // namespace
