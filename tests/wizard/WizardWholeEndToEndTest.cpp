// The whole wizard, clicked through as a user goes (EndToEndHarness.h), over
// NTFS, FAT32 and exFAT images served as the only disk through
// QUARVELTON_DISK_IMAGES: file types (all), the image's tile on the location
// page, the scan by the engine's quick controller into the result browser,
// the result root checked, the recover button with the program's hooks, a
// temporary target folder picked in the target dialog, and
// every deleted file back below "Recovered data .../<root>/" with its folders,
// byte for byte (SHA-256).
#include <gtest/gtest.h>

#include "app/ResourceManager.h"
#include "browser/model/CFileSelCtrl.h"
#include "engine/CFileNode.h"
#include "platform/ui/DeviceChangeSource.h"
#include "platform/ui/PumpingWait.h"
#include "tests/wizard/EndToEndHarness.h"
#include "tests/wizard/EndToEndVolumes.h"
#include "tests/wizard/RecoveryTestSupport.h"
#include "platform/ui/Geometry.h"
#include "tests/wizard/WizardTestSupport.h"
#include "wizard/main/CQMTUIDlg.h"
#include "wizard/main/ProgramHooks.h"
#include "wizard/recovery/ExportResult.h"
#include "wizard/recovery/SelExportPathDlg.h"
#include "wizard/main/MainDialogHooks.h"
#include "wizard/results/ResultsPageHooks.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using namespace UiCtrl;

namespace {

class WholeWizard : public ::testing::TestWithParam<e2e::Kind> {};

TEST_P(WholeWizard, DeletedFilesComeBackThroughEveryPage) {
    const e2e::MadeVolume made = GetParam().make();
    if (!made.skipReason.empty()) GTEST_SKIP() << made.skipReason;
    qvtest::TempDir work;
    const fs::path image = e2e::WriteImage(made, work.path());
    InstallProgramHooks();
    // The program's hooks less the advert: no test asks an outside server.
    MainDialogHooks mainHooks = GetMainDialogHooks();
    mainHooks.openAdvert = nullptr;
    SetMainDialogHooks(mainHooks);
    // What the recover command's flow answered (the page does not say).
    int recovered = 1234;
    ResultsPageHooks hooks = GetResultsPageHooks();
    hooks.recover = [&recovered, flow = hooks.recover](RecoveryGraphWnd& page, CFileNode* node) {
        return recovered = flow(page, node);
    };
    SetResultsPageHooks(hooks);

    rectest::AnsweringPrompts prompts;
    rectest::RecordingShell shell;
    qvtest::TempDir target;
    {
        // The program's enumeration serves the image as the only disk.
        e2e::WizardSession session(image.string());
        CQMTUIDlg& dialog = session.Dialog();
        RecoveryGraph& graph = session.Graph();
        // File types: all of them, as the page starts; Next.
        ASSERT_EQ(dialog.CurrentPage(), &dialog.FileTypePage());
        ASSERT_TRUE(session.ClickNext());
        // Location: the image's volume (not mounted, so "(*:)"); Scan.
        ASSERT_TRUE(session.WaitLocationReady());
        ASSERT_NE(session.ClickTile("(*:)"), nullptr) << "no tile for the image's volume";
        ASSERT_TRUE(session.ClickScan());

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
