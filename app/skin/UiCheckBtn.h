// Check box item (skin type 7): a 13 x 13 check picture and a caption; a click
// inside its 160 x 16 box toggles it and posts (id, checked).
#pragma once

#include <string>

#include "app/skin/UiItem.h"

namespace UiCtrl {

class UiCheckBtn : public UiItem {
public:
    UiCheckBtn();

    int Draw(Canvas* dc) override;
    bool LoadAttributes(QWidget* owner, int id, int left, int top, int right, int bottom,
                        const TiXmlElement* element) override;
    int OnMouseLBtnUp(WParam wParam, LParam lParam) override;
    bool ReloadCaption() override;

    bool IsChecked() const { return checked_; }
    void SetChecked(bool checked) { checked_ = checked; }
    const std::string& Text() const { return caption_; }

private:
    std::string caption_;
    bool checked_ = false;
};

}  // namespace UiCtrl
