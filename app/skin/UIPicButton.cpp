/*
 * Draws one of four pictures chosen by state and enabled flag, and posts the item's id on release.
 * The pictures are loaded from the skin attributes or replaced later through SetImages, which does
 * not ask for a repaint.
 */
#include "app/skin/UIPicButton.h"

#include "app/ResourceManager.h"

namespace UiCtrl {

bool UIPicButton::LoadAttributes(QWidget* owner, int id, int left, int top, int right, int bottom,
                                 const TiXmlElement* element) {
    StoreBasics(owner, id, left, top, right, bottom);
    if (element == nullptr) return false;
    SetImages(IntAttribute(element, "normal"), IntAttribute(element, "over"), IntAttribute(element, "click"),
              IntAttribute(element, "disable"));
    return true;
}

void UIPicButton::SetImages(int normal, int over, int click, int disable) {
    auto* rm = ResourceManager::GetInstance();
    // The order must follow the state values 0 to 3, since Draw picks pictures by fixed index.
    pictures_ = {rm->LoadResourceImage(normal, kResourceBitmap), rm->LoadResourceImage(over, kResourceBitmap),
                 rm->LoadResourceImage(click, kResourceBitmap), rm->LoadResourceImage(disable, kResourceBitmap)};
}

int UIPicButton::Draw(Canvas* dc) {
    if (dc == nullptr || !visible_) return 0;
    platform::ui::PicturePtr picture;
    switch (state_) {
        // Enable(false) sets the disabled state, but a later SetState can put back normal or
        // hover. Testing the flag here keeps the disabled picture in both cases.
        case kStateNormal: picture = enabled_ ? pictures_[0] : pictures_[3]; break;
        case kStateHover: picture = enabled_ ? pictures_[1] : pictures_[3]; break;
        case kStatePressed: picture = pictures_[2]; break;
        default: picture = pictures_[3]; break;
    }
    ResourceManager::DrawImage(dc, picture, rect_.left, rect_.top, rect_.right, rect_.bottom,
                               platform::ui::Rgb(255, 255, 255));
    return 0;
}

int UIPicButton::OnMouseLBtnUp(WParam, LParam) {
    if (!enabled_ || !visible_) return 0;
    // The release leaves the button in the hover state, as the pointer has not been reported as
    // gone.
    state_ = kStateHover;
    PostCommand(static_cast<WParam>(id_), 0);
    return 0;
}

}  // namespace UiCtrl
