/*
 * Fills the hook sets of the results page and the main dialog with the functions that do the work,
 * then installs the recovery flow, so the pages call them without including their headers.
 */
#include "wizard/main/ProgramHooks.h"

#include "app/advert/ShowAdDlg.h"
#include "app/scan/RecoveryGraph.h"
#include "app/scanresult/ScanResultCommands.h"
#include "app/tips/WaitTip.h"
#include "browser/control/CFileSelCtrl.h"
#include "wizard/main/MainDialogHooks.h"
#include "wizard/recovery/RecoveryHooks.h"
#include "wizard/results/RecoveryGraphWnd.h"
#include "wizard/results/ResultsPageHooks.h"

namespace UiCtrl {

void InstallProgramHooks() {
    // Starts from the set already installed, so a results page hook that is not assigned below
    // keeps its value when the set is written back.
    ResultsPageHooks hooks = GetResultsPageHooks();
    hooks.saveScan = [](RecoveryGraphWnd& page) {
        return SaveScanResultWithPrompts(&page, page.Browser(), page.Graph()->Caption());
    };
    hooks.waitDialog = [](QWidget* owner, std::atomic<int>* watched, int number, const char* key) {
        return ShowWaitTip(owner, watched, number, key);
    };
    SetResultsPageHooks(std::move(hooks));
    SetMainDialogHooks(MainDialogHooks{.loadScan = LoadScanResultFile,
                                       .openAdvert = [](QWidget* owner) { return OpenAdvertWindow(owner); }});
    // The recovery flow freezes the lists while it writes and marks the
    // recovery started once writing begins.
    InstallRecoveryFlow();
}

}  // namespace UiCtrl
