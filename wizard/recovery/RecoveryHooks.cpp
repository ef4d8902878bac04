/*
 * Binds a results page to the recovery flow. InstallRecoveryFlow registers a hook that builds a
 * host from the page, runs a short-lived RecoveryFlow with it and copies the failure count in and
 * out.
 */
#include "wizard/recovery/RecoveryHooks.h"

#include "browser/control/CFileSelCtrl.h"
#include "engine/scan/IProgress.h"
#include "wizard/recovery/ExportProgress.h"
#include "wizard/results/RecoveryGraphWnd.h"
#include "wizard/results/ResultsPageHooks.h"

namespace UiCtrl {

// The functions capture the page by reference and the browser by pointer, so the host must not
// outlive either.
RecoveryFlowHost RecoveryHostFor(RecoveryGraphWnd& page) {
    RecoveryFlowHost host;
    host.parent = &page;
    host.graph = page.Graph();
    // Without a browser both functions stay empty, and the flow then skips the check-state update
    // and the freezing.
    if (FileSelCtrl::CFileSelCtrl* browser = page.Browser()) {
        host.updateCheckStates = [browser] { return browser->UpdateCheckStates(); };
        host.freezeLists = [browser](bool freeze) { browser->FreezeList(freeze); };
    }
    host.setOpenDialog = [&page](QWidget* dialog) {
        // The closing call passes null, for which the cast below gives null, so it marks nothing.
        page.SetOpenDialog(dialog);
        // Writing begins with the progress dialog.
        if (dynamic_cast<ExportProgress*>(dialog) != nullptr) page.MarkRecoveryStarted();
    };
    host.scanState = [&page] {
        // Paused is tested first and wins over a stop by the user.
        RecoveryProgressWnd& strip = page.Strip();
        if (strip.GetState() == kProgressPaused) return static_cast<int>(kScanStatePaused);
        if (strip.IsUserStopped()) return static_cast<int>(kScanStateStopped);
        return static_cast<int>(kScanStateOther);
    };
    return host;
}

void InstallRecoveryFlow() {
    ResultsPageHooks hooks = GetResultsPageHooks();
    hooks.recover = [](RecoveryGraphWnd& page, CFileNode* node) {
        // The page's count of failed recoveries outlives each flow.
        RecoveryFlow flow(RecoveryHostFor(page));
        flow.SetFailedRecoveries(page.FailedRecoveries());
        const int result = flow.OnRecovery(node);
        page.FailedRecoveries() = flow.FailedRecoveries();
        return result;
    };
    SetResultsPageHooks(std::move(hooks));
}

}  // namespace UiCtrl
