/*
 * Lets the user pick the target folder in a tree and closes with IDOK only once that folder has
 * passed its checks. The tree reports a selection through SelectionThunk, which stores it in
 * path_; the OK button runs CheckExportPath on path_, and the caller reads it with Path after the
 * dialog closes.
 */
#include "wizard/recovery/SelExportPathDlg.h"

#include "app/ResourceManager.h"
#include "app/scan/RecoveryGraph.h"
#include "platform/os/UsageReport.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Messages.h"

using namespace platform::ui;

// env_ is built from graph_, which must stay declared before it. The tree is hidden until
// OnInitDialog has placed and filled it.
SelExportPathDlg::SelExportPathDlg(QWidget* parent, RecoveryGraph* graph, FolderTreeSources sources)
    : HomeBaseDialog(kPopupTemplate, parent),
      graph_(graph != nullptr ? graph : RecoveryGraph::GetInstance()),
      tree_(this, std::move(sources)),
      env_(recovery::ScanTargetCheckEnv(*graph_)) {
    tree_.hide();
}

// The tree takes a plain function and an owner pointer, so this static method casts the owner
// back; it must be the pointer registered in OnInitDialog.
void SelExportPathDlg::SelectionThunk(void* owner, const std::string& path) {
    static_cast<SelExportPathDlg*>(owner)->OnFolderSelected(path);
}

bool SelExportPathDlg::OnInitDialog() {
    const bool result = HomeBaseDialog::OnInitDialog();
    LoadSkin("SelExportPath");
    // Client (23, 17)-(563, 241); the window has the caption strip above it.
    tree_.setGeometry(23, 17 + kCaptionHeight, 540, 224);
    tree_.setStyleSheet("QTreeWidget { background: white; border: none; }");
    // Registered before the tree is filled and its first item made current, so a selection
    // reported during those steps is not missed.
    tree_.SetSelectionCallback(&SelectionThunk, this);
    tree_.Populate(true);
    tree_.ExpandComputer();
    if (tree_.topLevelItemCount() > 0) tree_.setCurrentItem(tree_.topLevelItem(0));
    tree_.show();
    return result;
}

int SelExportPathDlg::CheckExportPath() {
    const int code = recovery::CheckExportFolder(path_, env_);
    if (code == recovery::kExportPathOk) platform::SendUsageObjectText(kUsagePathChosen, path_.c_str());
    return code;
}

bool SelExportPathDlg::OnCommand(WParam wParam, LParam lParam) {
    const int id = static_cast<int>(wParam & 0xFFFF);
    if (id == kCancelButton) {
        EndDialog(IDCANCEL);
    } else if (id == kOkButton) {
        // A refused folder leaves the dialog open for another choice, and only an accepted one is
        // remembered.
        if (CheckExportPath() == recovery::kExportPathOk) {
            graph_->SetLastRecoveryFolder(path_);
            EndDialog(IDOK);
        }
    }
    return HomeBaseDialog::OnCommand(wParam, lParam);
}

bool SelExportPathDlg::PreTranslateMessage(unsigned msg, WParam wParam, LParam lParam) {
    if (msg == platform::ui::WM_KEYDOWN && wParam == platform::ui::VK_ESCAPE) {
        EndDialog(IDCANCEL);
        return true;
    }
    return HomeBaseDialog::PreTranslateMessage(msg, wParam, lParam);
}

int SelExportPathDlg::DrawBackground(Canvas& dc) {
    // The frame behind the tree.
    dc.FillRect(Rect{20, 15, 562, 241}, Rgb(196, 196, 196));
    return FillDialogFooter(dc, this);
}

int SelExportPathDlg::DrawTexts(Canvas& dc) {
    ResourceManager* rm = ResourceManager::GetInstance();
    ResourceManager::DrawImage(&dc, rm->LoadResourceImage(269, kResourceBitmap), 22, 250, 38, 266, 0);
    // The old font and colour are put back at the end, so later drawing on the same canvas is not
    // affected.
    const QFont oldFont = dc.SelectFont(rm->GetFont(16, 100, 0));
    const ColorRef oldColour = dc.SetTextColor(Rgb(84, 84, 84));
    // Two lines of room: some languages need them.
    Rect text{40, 250, 570, 290};
    dc.DrawText(LoadLangString("DontSaveInSrc"), text, DT_WORDBREAK | DT_END_ELLIPSIS);
    dc.SetTextColor(oldColour);
    dc.SelectFont(oldFont);
    return 0;
}
