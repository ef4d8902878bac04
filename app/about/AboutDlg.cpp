/*
 * Fills the about dialog once, when it is initialised, with its skin, banner and version texts;
 * the drawing methods then only paint what was loaded.
 */
#include "app/about/AboutDlg.h"

#include "app/ResourceManager.h"
#include "app/about/VersionInfo.h"

using namespace platform::ui;

AboutDlg::AboutDlg(QWidget* parent) : HomeBaseDialog(kPopupTemplate, parent) {}

bool AboutDlg::OnInitDialog() {
    const bool result = HomeBaseDialog::OnInitDialog();
    LoadSkin("About");
    banner_ = ResourceManager::GetInstance()->LoadResourceImage(320, kResourceBitmap);
    // On Linux this path leads to the running program's own file, so the texts come from the
    // resource built into it. If reading fails both stay empty and the labels stand without
    // values.
    ReadVersionInfo("/proc/self/exe", &version_, &legal_);
    return result;
}

LResult AboutDlg::DefWindowProc(unsigned msg, WParam wParam, LParam lParam) {
    // The link item sets its own hand cursor on the dialog; nothing to keep here.
    return HomeBaseDialog::DefWindowProc(msg, wParam, lParam);
}

int AboutDlg::DrawBackground(Canvas& dc) { return FillDialogFooter(dc, this); }

int AboutDlg::DrawTexts(Canvas& dc) {
    ResourceManager* rm = ResourceManager::GetInstance();
    // A banner that failed to load is simply not drawn; the final 0 means no transparent colour.
    ResourceManager::DrawImage(&dc, banner_, 1, 0, 522, 84, 0);
    // The previous font and colour are put back at the end, so later drawing on this canvas is not
    // affected.
    const QFont oldFont = dc.SelectFont(rm->GetFont(16, 600, 0));
    const ColorRef oldColour = dc.SetTextColor(Rgb(33, 33, 33));
    Rect versionLabel{175, 95, 260, 115};
    dc.DrawText(LoadLangString("Version"), versionLabel, DT_END_ELLIPSIS);
    Rect homepageLabel{135, 135, 260, 165};
    dc.DrawText(LoadLangString("Homepage"), homepageLabel, DT_END_ELLIPSIS);
    dc.SelectFont(rm->GetFont(16, 100, 0));
    Rect version{260, 95, 450, 115};
    dc.DrawText(version_, version, DT_END_ELLIPSIS);
    Rect legal{55, 200, 450, 250};
    dc.DrawText(legal_, legal, DT_CENTER | DT_WORDBREAK);
    dc.SetTextColor(oldColour);
    dc.SelectFont(oldFont);
    return 0;
}
