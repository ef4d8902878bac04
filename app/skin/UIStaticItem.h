// Static text item (skin type 5): one line of text as wide as the text.
#pragma once

#include <string>

#include "app/skin/UiItem.h"
#include "platform/ui/ColorRef.h"

namespace UiCtrl {

class UIStaticItem : public UiItem {
public:
    UIStaticItem() = default;

    int Draw(Canvas* dc) override;
    bool LoadAttributes(QWidget* owner, int id, int left, int top, int right, int bottom,
                        const TiXmlElement* element) override;
    bool ReloadCaption() override;

    // Sets the text and makes the item as wide as the text. Returns 0.
    int SetText(const std::string& text);
    const std::string& Text() const { return caption_; }
    Rect GetTextRect() const { return textRect_; }

private:
    std::string caption_;
    Rect textRect_{};
    platform::ui::ColorRef colour_ = 0;
};

}  // namespace UiCtrl
