/*
 * Draws a picture tile with a frame for hover and pressed, and flips its checked flag on the
 * press, not the release. The two captions are only loaded and kept here for the owner to read.
 * The posted command carries just the id, so the owner asks IsChecked for the new value.
 */
#include "app/skin/UiCheckBtnWithoutWnd.h"

#include "app/ResourceManager.h"

using platform::ui::Rgb;

namespace UiCtrl {
namespace {
platform::ui::PicturePtr Bitmap(int id) {
    return ResourceManager::GetInstance()->LoadResourceImage(id, kResourceBitmap);
}
}  // namespace

bool UiCheckBtnWithoutWnd::LoadAttributes(QWidget* owner, int id, int left, int top, int right, int bottom,
                                          const TiXmlElement* element) {
    StoreBasics(owner, id, left, top, right, bottom);
    if (element == nullptr) return false;
    caption1Key_ = TextAttribute(element, "caption1");
    caption2Key_ = TextAttribute(element, "caption2");
    caption1_ = LoadLangString(caption1Key_.c_str());
    caption2_ = LoadLangString(caption2Key_.c_str());
    normal_ = Bitmap(IntAttribute(element, "normal"));
    hover_ = Bitmap(IntAttribute(element, "over"));
    radio_ = IntAttribute(element, "radio") != 0;
    root_ = IntAttribute(element, "root") != 0;
    // A later load refreshes the normal and hover pictures but keeps the checked picture from the
    // first one.
    if (!loadedOnce_) {
        checkedPicture_ = Bitmap(IntAttribute(element, "press"));
        secondNormal_ = normal_;
        loadedOnce_ = true;
    }
    return true;
}

// Uses the two keys saved at loading; the base class's single caption key plays no part.
bool UiCheckBtnWithoutWnd::ReloadCaption() {
    caption1_ = LoadLangString(caption1Key_.c_str());
    caption2_ = LoadLangString(caption2Key_.c_str());
    return false;
}

int UiCheckBtnWithoutWnd::Draw(Canvas* dc) {
    // Drawn even when invisible: the owner keeps hidden tiles' places painted.
    if (dc == nullptr) return 0;
    platform::ui::PicturePtr look = normal_;
    if (state_ == kStateHover) {
        dc->FrameRect(rect_, Rgb(184, 214, 251));
        dc->FillRect(rect_.Inset(1), Rgb(243, 248, 255));
        look = hover_;
    } else if (state_ == kStatePressed || (radio_ && checked_)) {
        dc->FrameRect(rect_, Rgb(132, 172, 221));
        dc->FillRect(rect_.Inset(1), Rgb(237, 245, 255));
        look = hover_;
    }
    // Painted after the frame and fill, which would otherwise cover it. The checked picture wins
    // over the state's picture, while the frame still follows the state.
    ResourceManager::DrawImage(dc, checked_ ? checkedPicture_ : look, rect_.left, rect_.top, rect_.right,
                               rect_.bottom, Rgb(255, 255, 255));
    return 0;
}

int UiCheckBtnWithoutWnd::OnMouseLBtnDown(WParam, LParam) {
    // The owner decides what a toggle means and keeps radio groups itself.
    checked_ = !checked_;
    PostCommand(static_cast<WParam>(id_), 0);
    return 0;
}

}  // namespace UiCtrl
