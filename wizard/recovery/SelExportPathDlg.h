// The target-folder dialog of a recovery of checked files: a folder tree to
// pick from, the warning not to save on the scanned drive, and the checks the
// chosen folder must pass before OK closes the dialog.
#pragma once

#include <string>

#include "app/skin/HomeBaseDialog.h"
#include "wizard/foldertree/CShellTreeCtrl.h"
#include "wizard/recovery/TargetChecks.h"

class RecoveryGraph;

class SelExportPathDlg : public HomeBaseDialog {
public:
    static constexpr int kCancelButton = 500;
    static constexpr int kOkButton = 501;
    static constexpr int kUsagePathChosen = 12300;

    // Null graph: the program's scan driver. The checks default to the
    // machine's (ScanTargetCheckEnv of the graph).
    explicit SelExportPathDlg(QWidget* parent = nullptr, RecoveryGraph* graph = nullptr,
                              FolderTreeSources sources = DefaultFolderTreeSources());

    void SetCheckEnv(recovery::TargetCheckEnv env) { env_ = std::move(env); }
    // The tree's selection callback.
    void OnFolderSelected(const std::string& path) { path_ = path; }
    // 0 when the chosen folder can take the checked files; see TargetChecks.
    int CheckExportPath();

    const std::string& Path() const { return path_; }
    CShellTreeCtrl* Tree() { return &tree_; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(WParam wParam, LParam lParam) override;
    // Escape cancels, as the Cancel button does.
    bool PreTranslateMessage(unsigned msg, WParam wParam, LParam lParam) override;
    int DrawBackground(Canvas& dc) override;
    int DrawTexts(Canvas& dc) override;

private:
    static void SelectionThunk(void* owner, const std::string& path);

    RecoveryGraph* graph_;
    std::string path_;
    CShellTreeCtrl tree_;
    recovery::TargetCheckEnv env_;
};
