// Push button item (skin type 3): a picture per state, stretched in three
// parts when wide, with a centred caption; a release posts its command.
#pragma once

#include <array>
#include <string>

#include "app/skin/UiItem.h"
#include "platform/ui/ColorRef.h"
#include "platform/ui/Picture.h"

namespace UiCtrl {

class UiBtnWithoutWnd : public UiItem {
public:
    // Style 0: small button, plain look; non-zero: large button, large look.
    explicit UiBtnWithoutWnd(int styleFlag = 0);

    int Draw(Canvas* dc) override;
    bool LoadAttributes(QWidget* owner, int id, int left, int top, int right, int bottom,
                        const TiXmlElement* element) override;
    int OnMouseLBtnUp(WParam wParam, LParam lParam) override;
    bool ReloadCaption() override;

    // The caption the button shows.
    void SetText(const std::string& text) { caption_ = text; }
    const std::string& Text() const { return caption_; }
    int StyleFlag() const { return style_; }

private:
    std::string caption_;
    bool default_ = false;
    std::array<platform::ui::PicturePtr, 4> pictures_;
    std::array<platform::ui::ColorRef, 4> colours_{};
    int style_ = 0;
};

}  // namespace UiCtrl
