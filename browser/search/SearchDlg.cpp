/*
 * Takes part of a file name from an edit line and hands it to the results page. Typing keeps text_
 * and the start button in step; the button or Enter runs StartSearch, which stores the text in a
 * process-wide string, posts that string's address to the registered page and closes the dialog
 * after a delay. The page must be registered through SetResultsPage beforehand to receive it.
 */
#include "browser/search/SearchDlg.h"

#include <QLineEdit>
#include <QTimer>

#include "app/ResourceManager.h"
#include "app/skin/UiItem.h"
#include "platform/ui/Canvas.h"

using namespace platform::ui;

namespace FileSelCtrl {
namespace {

constexpr ColorRef kEditFrame = Rgb(196, 196, 196);
constexpr Rect kEditPlace{30, 67, 380, 84};  // client coordinates, 350 x 17
constexpr Rect kEditFrameRect{27, 62, 379, 84};
constexpr Rect kTipRect{27, 22, 379, 54};

// QPointer turns null by itself when the page is destroyed, so no dangling window is kept here.
QPointer<QWidget>& ResultsPage() {
    static QPointer<QWidget> page;
    return page;
}

// The posted message carries this string's address, so the string must outlive the dialog; a later
// search overwrites it in place.
std::string& SharedSearchText() {
    static std::string text;
    return text;
}

}  // namespace

SearchDlg::SearchDlg(QWidget* parent) : HomeBaseDialog(kPopupTemplate, parent) {}

SearchDlg::~SearchDlg() = default;  // the edit is a child and goes with the dialog

void SearchDlg::SetResultsPage(QWidget* page) { ResultsPage() = page; }

const std::string& SearchDlg::SearchText() { return SharedSearchText(); }

bool SearchDlg::OnInitDialog() {
    const bool result = HomeBaseDialog::OnInitDialog();
    LoadSkin("SearchDlg");
    edit_ = new QLineEdit(this);
    edit_->setFrame(false);
    edit_->setGeometry(kEditPlace.left, kEditPlace.top + kCaptionHeight, kEditPlace.Width(), kEditPlace.Height());
    edit_->setFont(ResourceManager::GetInstance()->GetFont(17, 500, 0));
    edit_->setMaxLength(kMaxText);
    edit_->show();
    edit_->raise();
    edit_->setFocus();
    QObject::connect(edit_, &QLineEdit::textChanged, this, [this] { OnEditChanged(); });
    // Enter does what the start button does, and only when it could be clicked.
    QObject::connect(edit_, &QLineEdit::returnPressed, this, [this] {
        if (edit_->isEnabled() && !edit_->text().isEmpty()) StartSearch();
    });
    // Nothing has been typed yet; OnEditChanged enables the item once there is text.
    if (UiCtrl::UiItem* start = SkinItem(kStartItem)) start->Enable(false);
    return result;
}

void SearchDlg::OnEditChanged() {
    // busy_ keeps a nested call from running while the text is read and the caret moved.
    if (busy_ != 0 || edit_ == nullptr) return;
    busy_ = 1;
    text_ = edit_->text().toStdString();
    edit_->end(false);  // caret after the last character, scrolled into view
    busy_ = 0;
    if (UiCtrl::UiItem* start = SkinItem(kStartItem)) start->Enable(!text_.empty());
    update();
}

bool SearchDlg::OnCommand(WParam wParam, LParam) {
    switch (LowWord(wParam)) {
        case kStartItem:
            StartSearch();
            return true;
        case kCancelItem:
        case kClose:
            EndDialog(IDCANCEL);
            return true;
        default:
            return false;
    }
}

void SearchDlg::StartSearch() {
    if (edit_ != nullptr) {
        text_ = edit_->text().toStdString();
        // A disabled edit also fails the test in the returnPressed handler, so Enter cannot start
        // a second search during the delay.
        edit_->setEnabled(false);
    }
    // Stored before the post, since the receiver reads the text through the pointer.
    SharedSearchText() = text_;
    platform::ui::PostMessage(ResultsPage().data(), kMsgSearchText, reinterpret_cast<WParam>(&SharedSearchText()), 0);
    // Closing a little later keeps the window responsive while the page picks the text up.
    QTimer::singleShot(kCloseDelayMs, this, [this] { EndDialog(IDCANCEL); });
}

int SearchDlg::DrawBackground(Canvas& dc) {
    if (edit_ != nullptr && edit_->isVisible()) dc.FrameRect(kEditFrameRect, kEditFrame);
    return FillDialogFooter(dc, this);
}

int SearchDlg::DrawTexts(Canvas& dc) {
    const QFont oldFont = dc.SelectFont(ResourceManager::GetInstance()->GetFont(16, 700, 0));
    const ColorRef oldColour = dc.SetTextColor(Rgb(0, 0, 0));
    Rect tip = kTipRect;
    dc.DrawText(LoadLangString("SearchTextTip"), tip, DT_SINGLELINE | DT_VCENTER);
    dc.SetTextColor(oldColour);
    dc.SelectFont(oldFont);
    return 0;
}

}  // namespace FileSelCtrl
