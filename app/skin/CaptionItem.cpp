/*
 * Draws a caption button from one of four pictures, chosen by its enabled flag and state.
 * SetImages loads the pictures and SetState stores a state and asks the owner for a repaint,
 * during which Draw makes the choice.
 */
#include "app/skin/CaptionItem.h"

#include <QWidget>

#include "app/ResourceManager.h"

int HomeBaseCaptionItem::Draw(UiCtrl::Canvas* dc) {
    if (dc == nullptr || !visible_) return 0;
    platform::ui::PicturePtr picture;
    // A disabled item without a disabled picture falls through to the picture of its current
    // state.
    if (!enabled_ && disabled_) {
        picture = disabled_;
    } else {
        switch (state_) {
            case UiCtrl::kStateHover: picture = hover_; break;
            case UiCtrl::kStatePressed: picture = pressed_; break;
            case UiCtrl::kStateDisabled: picture = disabled_; break;
            default: picture = normal_; break;
        }
    }
    if (!picture) return 0;
    ResourceManager::DrawImage(dc, picture, rect_.left, rect_.top, rect_.right, rect_.bottom, 0);
    return 1;
}

bool HomeBaseCaptionItem::SetState(int state, UiCtrl::Canvas* dc) {
    state_ = state;
    // update() just schedules a paint of this rectangle, so the drawing follows later and dc is
    // not used here.
    if (owner_ != nullptr) owner_->update(rect_.ToQRect());
    return true;
}

bool HomeBaseCaptionItem::ReloadCaption() {
    if (captionKey_.empty()) return false;
    text_ = LoadLangString(captionKey_.c_str());
    return true;
}

void HomeBaseCaptionItem::SetImages(int normal, int over, int click, int disable, int resourceType) {
    auto* rm = ResourceManager::GetInstance();
    normal_ = rm->LoadResourceImage(normal, resourceType);
    hover_ = rm->LoadResourceImage(over, resourceType);
    pressed_ = rm->LoadResourceImage(click, resourceType);
    disabled_ = rm->LoadResourceImage(disable, resourceType);
}
