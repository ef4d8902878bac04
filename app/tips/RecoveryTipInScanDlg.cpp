/*
 * Asks whether to go on with a recovery, with its controls taken from a skin and its picture and
 * text drawn by hand. Clicks reach OnCommand by control id: the check box stores its setting, the
 * two buttons end the dialog with IDOK or IDCANCEL.
 */
#include "app/tips/RecoveryTipInScanDlg.h"

#include "app/ResourceManager.h"
#include "app/settings/Settings.h"
#include "app/skin/UiCheckBtn.h"
#include "app/tips/TipSettings.h"

using namespace platform::ui;

RecoveryTipInScanDlg::RecoveryTipInScanDlg(QWidget* parent) : HomeBaseDialog(kPopupTemplate, parent) {}

bool RecoveryTipInScanDlg::OnInitDialog() {
    const bool result = HomeBaseDialog::OnInitDialog();
    LoadSkin("RecoveryTipInScan");
    // Looked up after LoadSkin, which brings the items. It is null when the skin has no such item
    // or one of another type, hence the test in OnCommand.
    dontShowAgain_ = dynamic_cast<UiCtrl::UiCheckBtn*>(SkinItem(kDontShowAgain));
    picture_ = ResourceManager::GetInstance()->LoadResourceImage(293, kResourceBitmap);
    return result;
}

bool RecoveryTipInScanDlg::OnCommand(WParam wParam, LParam lParam) {
    switch (static_cast<int>(LowWord(wParam))) {
        case kDontShowAgain:
            // Written at once, whichever button then closes the tip.
            if (dontShowAgain_) settings::WriteString(kShowTipKey, dontShowAgain_->IsChecked() ? "0" : "1");
            break;
        case kContinue: EndDialog(IDOK); break;
        case kCancel: EndDialog(IDCANCEL); break;
        default: break;
    }
    // The base class gets every command, also those handled above.
    return HomeBaseDialog::OnCommand(wParam, lParam);
}

int RecoveryTipInScanDlg::DrawBackground(Canvas& dc) { return FillDialogFooter(dc, this); }

int RecoveryTipInScanDlg::DrawTexts(Canvas& dc) {
    ResourceManager::DrawImage(&dc, picture_, 30, 40, 95, 105, 0);
    // The old font and colour are put back below, so whatever is drawn next on this canvas is not
    // changed.
    const QFont oldFont = dc.SelectFont(ResourceManager::GetInstance()->GetFont(17, 100, 0));
    const ColorRef oldColour = dc.SetTextColor(Rgb(0, 0, 0));
    Rect text{100, 50, 450, 130};
    dc.DrawText(LoadLangString("RecoveryTipInScan"), text, DT_WORDBREAK);
    dc.SetTextColor(oldColour);
    dc.SelectFont(oldFont);
    return 0;
}
