// What happens between the user's request to recover and the recovered files
// on disk: totals, the in-scan tip, the target (a folder for the checked
// files, a file name for one file), its checks, the export progress dialog and
// the result dialog. The results page owns one and calls OnRecovery for its
// recover command (no node) and for the browser's single-file request.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "wizard/foldertree/CShellTreeCtrl.h"
#include "wizard/recovery/TargetChecks.h"

class QWidget;
class CFileNode;
class RecoveryGraph;

namespace UiCtrl {

// Results of OnRecovery besides the result dialog's DoModal value.
enum RecoveryFlowResult : int {
    kRecoveryNoRoots = -4,
    kRecoveryNoProperties = -5,
    kRecoveryTargetRefused = -7,
    kRecoveryNotSuccessful = -8,
    kRecoveryTipDismissed = -9,
    kRecoveryNothingChecked = -10,  // no checked file: the user was told so
};

// Scan states for the usage event of a recovery's start.
enum RecoveryScanState : int { kScanStateOther = 0, kScanStatePaused = 1, kScanStateStopped = 2 };

// What the flow needs of the results page; empty functions mean "not there".
struct RecoveryFlowHost {
    QWidget* parent = nullptr;
    RecoveryGraph* graph = nullptr;  // null: the program's scan driver
    // The browser's UpdateCheckStates; empty when there is no browser.
    std::function<bool()> updateCheckStates;
    // Freezes (true) or unfreezes the browser's lists.
    std::function<void(bool)> freezeLists;
    // The page's open-dialog pointer: the dialog now open, null when it closed.
    std::function<void(QWidget*)> setOpenDialog;
    // Whether the strip is paused, the user stopped the scan, or neither.
    std::function<int()> scanState;
    // The in-scan tip: true when the user wants to go on. Empty: RecoveryTipInScanDlg.
    std::function<bool()> showInScanTip;
    // The target checks; empty members take the machine's answers.
    recovery::TargetCheckEnv checks;
    // The folder tree's places.
    std::function<FolderTreeSources()> folderTreeSources;
};

class RecoveryFlow {
public:
    explicit RecoveryFlow(RecoveryFlowHost host);

    // Recovers `node` alone, or every checked file when null. Returns the
    // result dialog's value after a successful recovery, else a
    // RecoveryFlowResult.
    int OnRecovery(CFileNode* node);
    // The checks of one file about to be written at `path`: 0 or -4.
    int CheckSavePath(CFileNode* node, const std::string& path);

    // The page's count of recoveries that ended without success.
    int FailedRecoveries() const { return failedRecoveries_; }
    void SetFailedRecoveries(int count) { failedRecoveries_ = count; }
    RecoveryGraph& Graph() const { return *graph_; }

private:
    // The path chosen for one file, or empty when the user cancelled or the
    // path failed its checks.
    std::string ChooseSaveFile(CFileNode* node);
    void SetOpenDialog(QWidget* dialog);
    recovery::TargetCheckEnv Checks() const;

    RecoveryFlowHost host_;
    RecoveryGraph* graph_;
    int failedRecoveries_ = 0;
};

// Set whenever an export starts; the main dialog reads and clears it.
bool TakeRecoveryReported();

}  // namespace UiCtrl
