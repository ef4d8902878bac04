// A caption button of a skinned dialog (maximise, restore, minimise, close,
// menu ...): four pictures by state, drawn stretched into its rectangle in
// window coordinates; its text is its tooltip.
#pragma once

#include "app/skin/UiItem.h"
#include "platform/ui/Picture.h"

class HomeBaseCaptionItem : public UiCtrl::UiItem {
public:
    int Draw(UiCtrl::Canvas* dc) override;
    // Stores the state and repaints the item at once.
    bool SetState(int state, UiCtrl::Canvas* dc) override;
    bool ReloadCaption() override;

    // Picture ids of the four states; a missing picture leaves the state undrawn.
    void SetImages(int normal, int over, int click, int disable, int resourceType);

private:
    platform::ui::PicturePtr disabled_;
    platform::ui::PicturePtr pressed_;
    platform::ui::PicturePtr normal_;
    platform::ui::PicturePtr hover_;
};
