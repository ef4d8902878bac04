// Picture button item (skin type 6): one picture per state with white as the
// transparent colour; a release posts its command.
#pragma once

#include <array>

#include "app/skin/UiItem.h"
#include "platform/ui/Picture.h"

namespace UiCtrl {

class UIPicButton : public UiItem {
public:
    UIPicButton() = default;

    int Draw(Canvas* dc) override;
    bool LoadAttributes(QWidget* owner, int id, int left, int top, int right, int bottom,
                        const TiXmlElement* element) override;
    int OnMouseLBtnUp(WParam wParam, LParam lParam) override;

    // Bitmap ids of the normal, hover, pressed and disabled pictures.
    void SetImages(int normal, int over, int click, int disable);

private:
    std::array<platform::ui::PicturePtr, 4> pictures_;  // normal, hover, pressed, disabled
};

}  // namespace UiCtrl
