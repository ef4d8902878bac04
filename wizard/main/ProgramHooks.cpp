#include "wizard/main/ProgramHooks.h"

#include "app/scan/RecoveryGraph.h"
#include "app/scanresult/ScanResultCommands.h"
#include "app/tips/WaitTip.h"
#include "browser/model/CFileSelCtrl.h"
#include "wizard/main/MainDialogHooks.h"
#include "wizard/recovery/RecoveryFlow.h"
#include "wizard/results/RecoveryGraphWnd.h"
#include "wizard/results/ResultsPageHooks.h"

namespace UiCtrl {

namespace {

int RunRecoveryFlow(RecoveryGraphWnd& page, CFileNode* node) {
    RecoveryFlowHost host;
    host.parent = &page;
    host.graph = page.Graph();
    if (FileSelCtrl::CFileSelCtrl* browser = page.Browser())
        host.updateCheckStates = [browser] { return browser->UpdateCheckStates(); };
    host.setOpenDialog = [&page](QWidget* dialog) { page.SetOpenDialog(dialog); };
    host.scanState = [&page] {
        if (page.Strip().GetState() == kProgressPaused) return static_cast<int>(kScanStatePaused);
        return page.Strip().IsUserStopped() ? static_cast<int>(kScanStateStopped) : static_cast<int>(kScanStateOther);
    };
    RecoveryFlow flow(std::move(host));
    const int result = flow.OnRecovery(node);
    if (result >= 0) page.MarkRecoveryStarted();
    return result;
}

}  // namespace

void InstallProgramHooks() {
    ResultsPageHooks hooks = GetResultsPageHooks();
    hooks.recover = RunRecoveryFlow;
    hooks.saveScan = [](RecoveryGraphWnd& page) {
        return SaveScanResultWithPrompts(&page, page.Browser(), page.Graph()->caption);
    };
    hooks.waitDialog = [](QWidget* owner, std::atomic<int>* watched, int number, const char* key) {
        return ShowWaitTip(owner, watched, number, key);
    };
    SetResultsPageHooks(std::move(hooks));
    SetMainDialogHooks(MainDialogHooks{.loadScan = LoadScanResultFile});
}

}  // namespace UiCtrl
