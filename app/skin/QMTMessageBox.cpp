#include "app/skin/QMTMessageBox.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <QMenu>

#include "app/ResourceManager.h"
#include "app/skin/SkinPrompts.h"
#include "app/skin/SkinItemFactory.h"
#include "app/skin/UiBtnWithoutWnd.h"
#include "platform/ui/Prompts.h"

using namespace platform::ui;

namespace {

// The text's column beside the icon and the room the skin gives it.
constexpr Rect kTextRoom{96, 45, 381, 135};
constexpr Rect kOneLine{96, 55, 381, 75};

QFont MessageFont() { return ResourceManager::GetInstance()->GetFont(17, 100, 0); }

// Two buttons whose captions are wider than the skin's buttons ("Try again"
// in German) grow to the left, each as wide as its caption needs with room
// on both sides, the second keeping its right edge.
void FitTwoButtons(UiCtrl::UiBtnWithoutWnd& first, UiCtrl::UiBtnWithoutWnd& second) {
    constexpr int kPadding = 24, kGap = 10;
    const QFont font = ResourceManager::GetInstance()->GetFont(16, 500, 0);
    const auto widthFor = [&](const UiCtrl::UiBtnWithoutWnd& button) {
        const int text = Canvas::MeasureText(font, button.Text(), Rect{0, 0, 0, 0}, DT_CALCRECT | DT_SINGLELINE).Width();
        return std::max(button.GetRect().Width(), text + kPadding);
    };
    Rect right = second.GetRect();
    right.left = right.right - widthFor(second);
    Rect left = first.GetRect();
    const int firstWidth = widthFor(first);
    left.right = std::min(left.right, right.left - kGap);
    left.left = left.right - firstWidth;
    second.SetRect(right);
    first.SetRect(left);
}

bool StayOnTopWindowShown() {
    for (const QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) return true;
    return false;
}

}  // namespace

QMTMessageBox::QMTMessageBox(QWidget* parent) : HomeBaseDialog(kPopupTemplate, parent) {}

int QMTMessageBox::SetMessage(const char* text, const char* caption, int flags) {
    // An open menu would keep the pointer grabbed from the box.
    if (QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) menu->close();
    message_ = text != nullptr ? text : "";
    caption_ = caption != nullptr ? std::string(caption) : LoadLangString("caption");
    flags_ = flags;
    if ((flags & 0x0F) == kTryAgainOrStop) {
        firstText_ = LoadLangString("TryAgain");
        secondText_ = LoadLangString("Stop");
    }
    return 0;
}

int QMTMessageBox::SetButtonText(int id, const std::string& text) {
    switch (id) {
        case kFirstButton: firstText_ = text; break;
        case kSecondButton: secondText_ = text; break;
        case kThirdButton: thirdText_ = text; break;
        default: break;
    }
    return 0;
}

bool QMTMessageBox::OnInitDialog() {
    const bool result = HomeBaseDialog::OnInitDialog();
    LoadSkin("MessageBox");
    auto* first = dynamic_cast<UiCtrl::UiBtnWithoutWnd*>(SkinItem(kFirstButton));
    auto* second = dynamic_cast<UiCtrl::UiBtnWithoutWnd*>(SkinItem(kSecondButton));
    if (!firstText_.empty() && !secondText_.empty() && !thirdText_.empty()) {
        // Three buttons, left to right 501, 500, 502, in the places of the skin's
        // two and one more to their left.
        const Rect firstPlace = first ? first->GetRect() : Rect{};
        const Rect secondPlace = second ? second->GetRect() : Rect{};
        if (first) {
            first->SetText(firstText_);
            const int right = firstPlace.left - 10;
            const int width = ResourceManager::GetInstance()->LanguageIndex() == 0 ? 80 : 120;
            first->SetRect(Rect{right - width, firstPlace.top, right, firstPlace.bottom});
        }
        if (second) {
            second->SetText(secondText_);
            if (first) second->SetRect(firstPlace);
        }
        if (second) {
            auto third = std::make_unique<UiCtrl::UiBtnWithoutWnd>(0);
            third->Init(this, kThirdButton, UiCtrl::kTypePushButton, secondPlace.left, secondPlace.top,
                        secondPlace.right, secondPlace.bottom);
            third->SetText(thirdText_);
            SkinItems()[kThirdButton] = std::move(third);
        }
    } else {
        bool secondShown;
        if (flags_ & MB_YESNO) {
            if (first) first->SetText(!firstText_.empty() ? firstText_ : LoadLangString("YES"));
            if (second) second->SetText(!secondText_.empty() ? secondText_ : LoadLangString("NO"));
            if (first && second) FitTwoButtons(*first, *second);
            secondShown = true;
        } else {
            secondShown = (flags_ & MB_OKCANCEL) != 0;
        }
        if (second) second->Show(secondShown);
        if (first) {
            first->Show(true);
            if (!secondShown && second) first->SetRect(second->GetRect());
        }
    }
    FitText();
    icon_ = ResourceManager::GetInstance()->LoadResourceImage(361, kResourceBitmap);
    // A wait that keeps itself above the other windows (the file-tree wait)
    // must not hide the question: the box stays on top as well, and being
    // shown later it opens above the wait.
    if (StayOnTopWindowShown()) setWindowFlag(Qt::WindowStaysOnTopHint);
    raise();
    activateWindow();
    setFocus(Qt::OtherFocusReason);
    return result;
}

void QMTMessageBox::FitText() {
    Rect measured{kTextRoom.left, kTextRoom.top, kTextRoom.right, kTextRoom.top};
    measured = Canvas::MeasureText(MessageFont(), message_, measured, DT_CALCRECT | DT_WORDBREAK);
    if (measured.bottom < kOneLine.bottom) {  // one line: nearer the icon's middle
        textRect_ = kOneLine;
        return;
    }
    textRect_ = kTextRoom;
    // A longer text makes the box taller: the buttons and the footer move
    // down by what the text needs beyond the skin's room.
    int extra = measured.bottom - kTextRoom.bottom;
    // Never taller than the screen: a text longer still is cut at its foot.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        extra = std::min(extra, std::max(0, screen->availableGeometry().height() - height() - 40));
    if (extra <= 0) return;
    textRect_.bottom = kTextRoom.bottom + extra;
    for (auto& [id, item] : SkinItems()) item->SetRect(item->GetRect().Offset(0, extra));
    resize(width(), height() + extra);
}

bool QMTMessageBox::OnCommand(WParam wParam, LParam) {
    switch (LowWord(wParam)) {
        case kFirstButton: EndDialog(IDOK); return false;
        case kSecondButton: EndDialog(IDCANCEL); return false;
        case kThirdButton: EndDialog(3); return false;
        case kClose:
            // With a third button the caption close means that button; the
            // base's close must not end the box a second time.
            if (thirdText_.empty()) return false;
            EndDialog(3);
            return true;
        default: return false;
    }
}

int QMTMessageBox::DrawBackground(Canvas& dc) { return FillDialogFooter(dc, this); }

int QMTMessageBox::DrawTexts(Canvas& dc) {
    const QFont oldFont = dc.SelectFont(MessageFont());
    const ColorRef oldColour = dc.SetTextColor(Rgb(33, 33, 33));
    Rect textRect = textRect_;
    dc.DrawText(message_, textRect, DT_WORDBREAK | DT_VCENTER);
    dc.SetTextColor(oldColour);
    dc.SelectFont(oldFont);
    ResourceManager::DrawImage(&dc, icon_, 31, 39, 85, 93, 0);
    return 0;
}

int ShowMessageBox(QWidget* owner, const char* text, const char* caption, int flags) {
    InstallSkinPrompts();
    return GetPrompts().MessageBox(owner, text != nullptr ? text : "",
                                   caption != nullptr ? std::string(caption) : LoadLangString("caption"), flags);
}
