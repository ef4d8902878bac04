/*
 * Draws a text link, swaps the owner's cursor while the link is hovered, and answers a release
 * with a command and an opened address. Loading stores the position and texts, then measures what
 * will be shown to set the width. Measuring and drawing share one font and one choice of text, so
 * the rectangle matches what is painted.
 */
#include "app/skin/UILinkItem.h"

#include <QWidget>

#include "app/ResourceManager.h"
#include "platform/os/Log.h"
#include "platform/ui/Shell.h"

using platform::ui::Rgb;

namespace UiCtrl {

bool UILinkItem::LoadAttributes(QWidget* owner, int id, int left, int top, int right, int bottom,
                                const TiXmlElement* element) {
    StoreBasics(owner, id, left, top, right, bottom);
    if (element == nullptr) return false;
    colour_ = HexAttribute(element, "color");
    caption_ = LoadLangString(TextAttribute(element, "caption").c_str());
    url_ = LoadLangString(TextAttribute(element, "url").c_str());
    rightLimit_ = IntAttribute(element, "MaxRight");
    // Must come last: it needs the stored rectangle, both texts and the limit. It replaces the
    // "right" attribute with the measured edge.
    FitWidthToText(rect_.left);
    return true;
}

// With left 100 and a text 80 wide, the right edge is 180; a limit of 150 cuts it to 150 and Draw
// ends the text with an ellipsis. A limit of 0 means none. SetText and SetUrl do not measure, so
// call this after them.
void UILinkItem::FitWidthToText(int left) {
    const QFont font = ResourceManager::GetInstance()->GetFont(16, 500, 1);
    const Rect measured = Canvas::MeasureText(font, Shown(), Rect{left, rect_.top, left, rect_.bottom},
                                              platform::ui::DT_CALCRECT);
    rect_.left = left;
    rect_.right = left + measured.Width();
    if (rightLimit_ != 0 && rightLimit_ < rect_.right) rect_.right = rightLimit_;
}

bool UILinkItem::ReloadCaption() {
    if (captionKey_.empty()) return true;
    caption_ = LoadLangString(captionKey_.c_str());
    return false;
}

// Compares the old state with the new one, so the base call that stores the state comes last.
// Saving only on the change from normal to hover keeps a repeated hover from saving the hand
// cursor as the original.
bool UILinkItem::SetState(int state, Canvas* dc) {
    if (owner_ != nullptr) {
        if (state_ == kStateNormal && state == kStateHover) {
            savedCursor_ = owner_->cursor();
            owner_->setCursor(Qt::PointingHandCursor);
        } else if (state_ == kStateHover && state == kStateNormal) {
            owner_->setCursor(savedCursor_);
        }
    }
    return UiItem::SetState(state, dc);
}

int UILinkItem::Draw(Canvas* dc) {
    if (dc == nullptr || !visible_) return 0;
    // Colour 0 stands for the canvas's current text colour; hover and pressed override either
    // choice.
    platform::ui::ColorRef colour = colour_ != 0 ? colour_ : dc->TextColor();
    if (state_ == kStateHover) colour = Rgb(0, 138, 255);
    if (state_ == kStatePressed) colour = Rgb(4, 84, 152);
    const QFont oldFont = dc->SelectFont(ResourceManager::GetInstance()->GetFont(16, 500, 1));
    const auto oldColour = dc->SetTextColor(colour);
    Rect r = rect_;
    dc->DrawText(Shown(), r, platform::ui::DT_END_ELLIPSIS | platform::ui::DT_VCENTER);
    dc->SetTextColor(oldColour);
    dc->SelectFont(oldFont);
    return 0;
}

int UILinkItem::OnMouseLBtnUp(WParam, LParam) {
    PostCommand(static_cast<WParam>(id_), 0);
    if (!url_.empty()) {
        // Addresses come from the language file: only web addresses are opened.
        const bool opened = platform::ui::OpenUrl(url_);
        WriteLog("[%s:%d] goto %s\r\n", "UiCtrl::UILinkItem::OnMouseLBtnUp", opened ? 1 : 0, url_.c_str());
    }
    return 0;
}

}  // namespace UiCtrl
