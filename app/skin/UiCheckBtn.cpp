/*
 * Draws a check box with its caption and flips it when a release lands in a fixed area at its top
 * left. The flag changes first, then the owner is told the new value and asked to repaint.
 * SetChecked changes the flag alone, without a command or a repaint.
 */
#include "app/skin/UiCheckBtn.h"

#include "app/ResourceManager.h"

namespace UiCtrl {
namespace {

platform::ui::PicturePtr CheckPicture(bool checked) {
    // Loaded once, on first use, and kept for the process.
    static const platform::ui::PicturePtr on = ResourceManager::GetInstance()->LoadResourceImage(195, kResourceBitmap);
    static const platform::ui::PicturePtr off = ResourceManager::GetInstance()->LoadResourceImage(193, kResourceBitmap);
    return checked ? on : off;
}

}  // namespace

// The result is dropped: the call loads both pictures now, whatever the argument, so the first
// Draw need not.
UiCheckBtn::UiCheckBtn() { CheckPicture(false); }

bool UiCheckBtn::LoadAttributes(QWidget* owner, int id, int left, int top, int right, int bottom,
                                const TiXmlElement* element) {
    StoreBasics(owner, id, left, top, right, bottom);
    if (element == nullptr) return false;
    caption_ = LoadLangString(TextAttribute(element, "caption").c_str());
    return true;
}

bool UiCheckBtn::ReloadCaption() {
    if (captionKey_.empty()) return false;
    caption_ = LoadLangString(captionKey_.c_str());
    return true;
}

int UiCheckBtn::Draw(Canvas* dc) {
    if (dc == nullptr || !visible_) return 0;
    ResourceManager::DrawImage(dc, CheckPicture(checked_), rect_.left, rect_.top, rect_.left + 13, rect_.top + 13, 0);
    const QFont oldFont = dc->SelectFont(ResourceManager::GetInstance()->GetFont(16, 400, 0));
    const auto oldColour = dc->SetTextColor(platform::ui::Rgb(104, 104, 104));
    // With left 10 and top 50, the picture covers x 10 to 23 and the caption starts at x 31, y 48.
    Rect textRect{rect_.left + 21, rect_.top - 2, rect_.right, rect_.bottom};
    dc->DrawText(caption_, textRect, platform::ui::DT_LEFT | platform::ui::DT_TOP);
    dc->SetTextColor(oldColour);
    dc->SelectFont(oldFont);
    return 0;
}

int UiCheckBtn::OnMouseLBtnUp(WParam, LParam lParam) {
    // The area does not depend on the item's rectangle or caption length, so a release on text
    // beyond 160 pixels does nothing.
    const Rect box{rect_.left, rect_.top, rect_.left + 160, rect_.top + 16};
    if (!enabled_ || !box.Contains(platform::ui::PointX(lParam), platform::ui::PointY(lParam))) return 0;
    checked_ = !checked_;
    PostCommand(static_cast<WParam>(id_), checked_ ? 1 : 0);
    Invalidate();
    return 0;
}

}  // namespace UiCtrl
