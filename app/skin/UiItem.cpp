/*
 * Supplies the default behaviour of skin items, the shared fields they build on, and the attribute
 * readers used in loading. The defaults draw nothing and ignore the mouse, so a derived item
 * overrides what it needs. Items reach their owner by posted messages and repaint requests.
 */
#include "app/skin/UiItem.h"

#include "app/skin/SkinItemFactory.h"

#include <tinyxml.h>

#include <QWidget>
#include <cstdlib>

#include "platform/ui/MessageTarget.h"

namespace UiCtrl {

int UiItem::Draw(Canvas*) { return 0; }

// Stores any value unchecked and asks for no repaint.
bool UiItem::SetState(int state, Canvas*) {
    state_ = state;
    return true;
}

int UiItem::GetState() const { return state_; }

// Enabling an item that is already enabled also drops its hover or pressed state.
void UiItem::Enable(bool enable) {
    enabled_ = enable;
    state_ = enable ? kStateNormal : kStateDisabled;
}

void UiItem::Init(QWidget* owner, int id, int typeCode, int left, int top, int right, int bottom) {
    owner_ = owner;
    id_ = id;
    typeCode_ = typeCode;
    rect_ = Rect{left, top, right, bottom};
}

bool UiItem::LoadAttributes(QWidget*, int, int, int, int, int, const TiXmlElement*) { return false; }

int UiItem::OnMouseLBtnDown(WParam, LParam) { return 0; }
int UiItem::OnMouseLBtnUp(WParam, LParam) { return 0; }
int UiItem::OnMouseMove(WParam, LParam) { return 0; }

void UiItem::SetRect(const Rect& rect) { rect_ = rect; }
Rect UiItem::GetRect() const { return rect_; }
void UiItem::Show(bool show) { visible_ = show; }
bool UiItem::IsVisible() const { return visible_; }

bool UiItem::SetCaption(const std::string& text) {
    text_ = text;
    return true;
}

// The pointer holds only until the text changes or the item is destroyed.
const char* UiItem::GetCaption() const { return text_.c_str(); }
bool UiItem::ReloadCaption() { return false; }

// Leaves the type code alone, so whoever loads an item must set it separately, as BuildSkinItems
// does.
void UiItem::StoreBasics(QWidget* owner, int id, int left, int top, int right, int bottom) {
    owner_ = owner;
    id_ = id;
    rect_ = Rect{left, top, right, bottom};
}

void UiItem::PostCommand(WParam wParam, LParam lParam) const {
    platform::ui::PostMessage(owner_, platform::ui::WM_COMMAND, wParam, lParam);
}

void UiItem::Invalidate() const {
    // Schedules a repaint of the whole owner, and does nothing before an owner is stored.
    if (owner_ != nullptr) owner_->update();
}

int IntAttribute(const TiXmlElement* element, const char* name) {
    int value = 0;
    // A value that is not a number also gives 0, so callers cannot tell it from a missing one.
    if (element == nullptr || element->QueryIntAttribute(name, &value) != TIXML_SUCCESS) return 0;
    return value;
}

unsigned HexAttribute(const TiXmlElement* element, const char* name) {
    const char* text = element != nullptr ? element->Attribute(name) : nullptr;
    if (text == nullptr) return 0;
    // Reading stops at the first character that is not a hexadecimal digit: "FF8000" gives
    // 0xFF8000, but "#FF8000" gives 0.
    return static_cast<unsigned>(std::strtoul(text, nullptr, 16));
}

std::string TextAttribute(const TiXmlElement* element, const char* name) {
    const char* text = element != nullptr ? element->Attribute(name) : nullptr;
    return text != nullptr ? std::string(text) : std::string();
}

// Depends on the type code, so the answer is false until Init or SetTypeCode has stored one.
bool UiItem::TakesKeyFocus() const {
    switch (typeCode_) {
        case kTypeCheckTile:
        case kTypePushButton:
        case kTypeLink:
        case kTypePictureButton:
        case kTypeCheckBox: return true;
        default: return false;
    }
}

// Static text also gives true here, so the answer matters only for items that TakesKeyFocus
// accepts.
bool UiItem::TakesReturn() const { return typeCode_ != kTypeCheckTile && typeCode_ != kTypeCheckBox; }

}  // namespace UiCtrl
