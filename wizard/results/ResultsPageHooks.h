// Where the results page hands the work it does not do itself: the recovery
// flow (checked files, or one file from the browser) and saving the scan.
// The program installs them at start-up; without them the commands report -1.
#pragma once

#include <atomic>
#include <functional>

class CFileNode;
class QWidget;

namespace UiCtrl {

class RecoveryGraphWnd;

struct ResultsPageHooks {
    // Recovers the checked files (null node) or one found file. 0 on success,
    // else a small negative code. While its dialogs are open the flow should
    // name them with RecoveryGraphWnd::SetOpenDialog, so a lost device can
    // cancel them, and call MarkRecoveryStarted once writing begins.
    std::function<int(RecoveryGraphWnd& page, CFileNode* node)> recover;
    // Saves the finished scan to a scan-result file. 0, or a small negative code.
    std::function<int(RecoveryGraphWnd& page)> saveScan;
    // Shows a modal wait with the text of `key` (formatted with `number`
    // unless it is -1; the search's own text for a null key) until the
    // watched flag is 0. Without it the page waits without a dialog.
    std::function<int(QWidget* owner, std::atomic<int>* watched, int number, const char* key)> waitDialog;
};

void SetResultsPageHooks(ResultsPageHooks hooks);
ResultsPageHooks GetResultsPageHooks();

}  // namespace UiCtrl
