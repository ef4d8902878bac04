// The whole wizard, clicked through as a user goes, over NTFS, FAT32 and
// exFAT images served as disks through QUARVELTON_DISK_IMAGES: file types
// (all), the location page with the image's volume, the scan by the engine's
// quick controller into the result browser, the result root checked, the
// recover button, a temporary target folder picked in the target dialog, and
// every deleted file back below "Recovered data .../<root>/" with its folders,
// byte for byte (SHA-256).
#include <gtest/gtest.h>

#include "app/ResourceManager.h"
#include "app/common/ProgramClosing.h"
#include "app/enum/EnumCollectPartition.h"
#include "app/startup/RegisterFileSystems.h"
#include "browser/model/CFileSelCtrl.h"
#include "engine/CFileNode.h"
#include "engine/controller/IRecoveryController.h"
#include "platform/ui/DeviceChangeSource.h"
#include "platform/ui/PumpingWait.h"
#include "tests/wizard/EndToEndVolumes.h"
#include "tests/wizard/RecoveryTestSupport.h"
#include "platform/ui/Geometry.h"
#include "tests/wizard/WizardTestSupport.h"
#include "wizard/main/CQMTUIDlg.h"
#include "wizard/main/ProgramHooks.h"
#include "wizard/recovery/ExportResult.h"
#include "wizard/recovery/SelExportPathDlg.h"
#include "wizard/results/ResultsPageHooks.h"

namespace fs = std::filesystem;
using namespace UiCtrl;

namespace {

class WholeWizard : public ::testing::TestWithParam<e2e::Kind> {};

TEST_P(WholeWizard, DeletedFilesComeBackThroughEveryPage) {
    const e2e::MadeVolume made = GetParam().make();
    if (!made.skipReason.empty()) GTEST_SKIP() << made.skipReason;
    storage_test::TempDir work;
    const fs::path image = e2e::WriteImage(made, work.path());
    e2e::DiskImagesVariable disks(image.string());
    RegisterFileSystems();
    InstallProgramHooks();
    // What the recover command's flow answered (the page does not say).
    int recovered = 1234;
    ResultsPageHooks hooks = GetResultsPageHooks();
    hooks.recover = [&recovered, flow = hooks.recover](RecoveryGraphWnd& page, CFileNode* node) {
        return recovered = flow(page, node);
    };
    SetResultsPageHooks(hooks);

    // The machine the location page sees: the image's volume, as the
    // enumeration lists it, standing where the system volume would.
    EnumCollectPartition enumerator;
    enumerator.EnumThread();
    std::vector<PartitionEntry> rows = enumerator.GetPartitionList();
    ASSERT_EQ(rows.size(), 1u);
    rows[0].mountPath = "/quarvelton-test-volume";
    wiztest::FakeSource source;
    source.partitions = rows;
    source.system = rows[0].mountPath;
    source.mounted = {{rows[0].mountPath, {"1.00 GB free of 2.00 GB", 50.0f}}};

    ScanDriverOptions options;
    options.createController = &CreateRecoveryController;
    options.filterFile = std::string(QV_SOURCE_DIR) + "/FileFilter.xml";
    options.shortScanPauseMs = 0;
    options.reportUsage = [](int, std::int64_t) {};
    RecoveryGraph graph(options);
    rectest::AnsweringPrompts prompts;
    rectest::RecordingShell shell;
    storage_test::TempDir target;
    {
        CQMTUIDlg dialog(&graph);
        dialog.Initialise();
        dialog.show();
        const auto waitLocation = [&] {
            ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return !dialog.LocationPage().IsPolling(); }, 10000));
            wiztest::Deliver();
        };
        const auto clickStep = [&](UiItem* item, QWidget* expected) {
            ASSERT_NE(item, nullptr);
            dialog.StepBar().repaint();
            wiztest::Click(&dialog.StepBar(), wiztest::Centre(item->GetRect()));
            ASSERT_TRUE(platform::ui::WaitWhilePumping([&] { return dialog.CurrentPage() == expected; }, 5000));
        };
        waitLocation();

        // File types: all of them, as the page starts; Next.
        ASSERT_EQ(dialog.CurrentPage(), &dialog.FileTypePage());
        clickStep(dialog.StepBar().NextItem(), &dialog.LocationPage());
        waitLocation();
        // Location: the volume is selected; Scan.
        ASSERT_NE(dialog.LocationPage().SelectedTile(), nullptr);
        clickStep(dialog.StepBar().ScanItem(), &dialog.ResultsPage());

        // The scan runs to its end (the offer of a deep scan is only told).
        RecoveryGraphWnd& page = dialog.ResultsPage();
        // The page starts the scan after it is shown: wait for the result
        // root first, then for the end.
        const auto ended = [&] {
            return !graph.GetRootNodes().empty() && !page.Strip().IsRunning() && !page.Strip().HasClock() &&
                   !graph.IsScanRunning();
        };
        for (int pass = 0; pass < 2; ++pass) {
            ASSERT_TRUE(platform::ui::WaitWhilePumping(ended, 60000)) << "the scan did not end";
            wiztest::Deliver();
        }
        const std::vector<CFileSystemNode*> roots = graph.GetRootNodes();
        ASSERT_FALSE(roots.empty()) << "nothing found";

        // The result root checked with everything below it.
        for (CFileSystemNode* root : roots) {
            if (root->GetCheckState() == kChecked) ToggleCheck(root, 0);
            ToggleCheck(root, 0);
        }
        if (page.Browser() != nullptr) page.Browser()->UpdateCheckStates();

        // Recover, to the temporary folder.
        rectest::ModalDriver driver([&](QWidget* w) {
            if (auto* pick = dynamic_cast<SelExportPathDlg*>(w)) {
                pick->OnFolderSelected(target.path().string());
                pick->PostMessage(platform::ui::WM_COMMAND, SelExportPathDlg::kOkButton, 0);
            } else if (auto* result = dynamic_cast<ExportResult*>(w)) {
                result->PostMessage(platform::ui::WM_COMMAND, ExportResult::kOk, 0);
            }
        });
        page.Strip().SendMessage(platform::ui::WM_COMMAND, kStripRecover, 0);
        wiztest::Deliver();
    }
    graph.SetClosing(false);
    ProgramClosing() = false;

    std::string told;
    for (const std::string& t : prompts.texts) told += t + "\n";
    EXPECT_EQ(recovered, platform::ui::IDOK) << "told:\n" << told;
    SetResultsPageHooks({});
    ASSERT_EQ(shell.folders.size(), 1u) << "the result dialog opens the recovered folder";
    e2e::ExpectDeletedFilesBelow(made, shell.folders[0], target.path());
}

INSTANTIATE_TEST_SUITE_P(Volumes, WholeWizard, ::testing::ValuesIn(e2e::Kinds()),
                         [](const ::testing::TestParamInfo<e2e::Kind>& info) { return std::string(info.param.name); });

}  // namespace
