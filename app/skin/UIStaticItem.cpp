/*
 * Draws a caption in a rectangle that is fitted to it whenever the text is set. Loading and
 * reloading both go through SetText, so the width follows the text after a language switch too.
 */
#include "app/skin/UIStaticItem.h"

#include "app/ResourceManager.h"

namespace UiCtrl {

bool UIStaticItem::LoadAttributes(QWidget* owner, int id, int left, int top, int right, int bottom,
                                  const TiXmlElement* element) {
    StoreBasics(owner, id, left, top, right, bottom);
    if (element == nullptr) return false;
    colour_ = HexAttribute(element, "color");
    // Needs the rectangle from StoreBasics, because SetText measures from its left edge.
    SetText(LoadLangString(TextAttribute(element, "caption").c_str()));
    return true;
}

bool UIStaticItem::ReloadCaption() {
    if (captionKey_.empty()) return true;
    SetText(LoadLangString(captionKey_.c_str()));
    return false;
}

namespace {
// The text is measured in the font it is drawn in.
QFont TextFont() { return ResourceManager::GetInstance()->GetFont(16, 500, 0); }
}  // namespace

// The old right edge is dropped: with left 10 and a text 60 wide, it becomes 70. The copy for
// GetTextRect is made here only, so a later SetRect does not change it.
int UIStaticItem::SetText(const std::string& text) {
    caption_ = text;
    const QFont font = TextFont();
    const Rect measured = Canvas::MeasureText(font, caption_, Rect{rect_.left, rect_.top, rect_.left, rect_.bottom},
                                              platform::ui::DT_CALCRECT);
    rect_.right = rect_.left + measured.Width();
    textRect_ = Rect{rect_.left, rect_.top, rect_.right, rect_.bottom};
    return 0;
}

int UIStaticItem::Draw(Canvas* dc) {
    if (dc == nullptr || !visible_) return 0;
    const QFont oldFont = dc->SelectFont(TextFont());
    // Colour 0 keeps the canvas's current text colour.
    const auto oldColour = dc->SetTextColor(colour_ != 0 ? colour_ : dc->TextColor());
    Rect r = rect_;
    dc->DrawText(caption_, r, platform::ui::DT_END_ELLIPSIS | platform::ui::DT_VCENTER);
    dc->SetTextColor(oldColour);
    dc->SelectFont(oldFont);
    return 0;
}

}  // namespace UiCtrl
