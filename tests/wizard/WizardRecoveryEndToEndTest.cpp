// End to end over real file-system images served as disks through
// QUARVELTON_DISK_IMAGES (see EndToEndVolumes.h): the disk is enumerated,
// quick-scanned by the engine's controller through the scan driver, the
// result root is checked, and the recovery flow writes everything to a
// temporary folder picked in the target dialog; every deleted file must come
// back below "Recovered data .../<root>/" with its folders, byte for byte.
#include <gtest/gtest.h>

#include <deque>

#include "app/enum/EnumCollectPartition.h"
#include "app/filter/CRecoveryFilter.h"
#include "carving/RegisterFileSystems.h"
#include "engine/CFileNode.h"
#include "engine/ScanSettings.h"
#include "engine/controller/IRecoveryController.h"
#include "platform/os/Event.h"
#include "tests/wizard/EndToEndVolumes.h"
#include "tests/wizard/RecoveryTestSupport.h"
#include "wizard/recovery/ExportResult.h"
#include "wizard/recovery/RecoveryFlow.h"
#include "wizard/recovery/SelExportPathDlg.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The result tree's side of the scan: takes everything, as the browser does.
class AcceptingTree : public IResultBrowser {
public:
    void SetRootCaption(const char*) override {}
    void AddFileNodes(const std::vector<CFileNode*>&, int) override {}
    void AddFileTree(CFileNode*, int) override {}
    void RemoveFileTree(CFileNode*) override {}
    void SetBusy(int) override {}
    void CountFile(CFileNode*) override {}
    void RefreshNode(CFileNode*) override {}
    int AddFileNodesFiltered(const std::vector<CFileNode*>& nodes, std::vector<CFileNode*>& accepted, int) override {
        accepted = nodes;
        return 1;
    }
    int AddFileTreeWithCallback(CFileNode* root, NodeCallback callback, void* user, int deep) override {
        if (deep == 0) return 1;
        std::deque<CFileNode*> queue{root};
        while (!queue.empty()) {
            CFileNode* node = queue.front();
            queue.pop_front();
            if (!callback(node, user)) break;
            for (CFileNode* c = node->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) queue.push_back(c);
        }
        return 1;
    }
    void AddFolderFilter(const char*) override {}
};

// The progress strip's side: never paused, tells when the scan has ended.
class EndWatch : public IScanProgressSink {
public:
    int OnProgress(const ProgressRecord*) override { return 1; }
    void WaitWhilePaused() override {}
    bool IsStopped() override { return false; }
    int GetState() override { return kProgressActive; }
    int OnScanFinished() override {
        finished.Set();
        return 0;
    }
    void DoPause() override {}
    void DoContinue() override {}
    platform::Event finished{true, false};
};

class WizardRecovery : public ::testing::TestWithParam<e2e::Kind> {};

TEST_P(WizardRecovery, DeletedFilesComeBackWithTheirFoldersByteForByte) {
    const e2e::MadeVolume made = GetParam().make();
    if (!made.skipReason.empty()) GTEST_SKIP() << made.skipReason;
    ASSERT_FALSE(made.deleted.empty());
    qvtest::TempDir work;
    const fs::path image = e2e::WriteImage(made, work.path());
    qvtest::ScopedEnv disks(platform::kDiskImagesVariable, image.string());
    RegisterFileSystems();

    // Location: the image's volume, as the location page lists it.
    EnumCollectPartition enumerator;
    enumerator.EnumThread();
    const std::vector<PartitionEntry> rows = enumerator.GetPartitionList();
    ASSERT_EQ(rows.size(), 1u);

    // Scan: every file type, a quick scan of that volume.
    ScanDriverOptions options;
    options.createController = [](int mode) { return CreateRecoveryController(mode, ScanSettings::Instance().rawSearch != 0); };
    options.filterFile = std::string(QV_SOURCE_DIR) + "/FileFilter.xml";
    options.shortScanMs = 0;
    options.shortScanPauseMs = 0;
    options.reportUsage = [](int, std::int64_t) {};
    RecoveryGraph graph(options);
    graph.SetFileCategories(kAllCategoriesMask);
    graph.AddScanPartition(&rows[0], 0);
    AcceptingTree tree;
    EndWatch progress;
    graph.SetResultTree(&tree);
    graph.SetProgressSink(&progress, nullptr);
    ASSERT_EQ(graph.DoScan(kModeQuickScan), 0);
    ASSERT_TRUE(progress.finished.Wait(60000)) << "the scan did not end";
    graph.WaitScanThread();
    const std::vector<CFileSystemNode*> roots = graph.GetRootNodes();
    ASSERT_FALSE(roots.empty()) << "nothing found";

    // Results: the root checked with everything below it.
    for (CFileSystemNode* root : roots) {
        if (root->GetCheckState() == kChecked) ToggleCheck(root, 0);
        ToggleCheck(root, 0);
        ASSERT_EQ(root->GetCheckState(), kChecked);
    }

    // Recover to a temporary folder picked in the target dialog.
    qvtest::TempDir target;
    rectest::RecordingShell shell;
    rectest::AnsweringPrompts prompts;
    UiCtrl::RecoveryFlowHost host;
    host.graph = &graph;
    host.folderTreeSources = [&] {
        FolderTreeSources s = DefaultFolderTreeSources();
        s.home = target.path();
        return s;
    };
    UiCtrl::RecoveryFlow flow(host);
    rectest::ModalDriver driver(rectest::PickAndConfirm(target.path().string()));
    ASSERT_EQ(flow.OnRecovery(nullptr), platform::ui::IDOK) << (prompts.texts.empty() ? "" : prompts.texts[0]);
    ASSERT_EQ(shell.folders.size(), 1u);
    e2e::ExpectDeletedFilesBelow(made, shell.folders[0], target.path());
}

INSTANTIATE_TEST_SUITE_P(Volumes, WizardRecovery,
                         ::testing::ValuesIn(e2e::Kinds()),
                         [](const ::testing::TestParamInfo<e2e::Kind>& info) { return std::string(info.param.name); });

}  // namespace
