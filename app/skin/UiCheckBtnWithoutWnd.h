// Check or radio tile (skin type 2): a picture tile with hover and pressed
// frames; pressing it toggles its checked flag and posts its command. Its two
// captions are drawn by the owner page.
#pragma once

#include <string>

#include "app/skin/UiItem.h"
#include "platform/ui/Picture.h"

namespace UiCtrl {

class UiCheckBtnWithoutWnd : public UiItem {
public:
    UiCheckBtnWithoutWnd() = default;

    int Draw(Canvas* dc) override;
    bool LoadAttributes(QWidget* owner, int id, int left, int top, int right, int bottom,
                        const TiXmlElement* element) override;
    int OnMouseLBtnDown(WParam wParam, LParam lParam) override;
    bool ReloadCaption() override;

    bool IsChecked() const { return checked_; }
    void SetChecked(bool checked) { checked_ = checked; }
    // Partly checked: the owner shows a tile whose group is partly chosen.
    bool IsPartlyChecked() const { return partly_; }
    void SetPartlyChecked(bool partly) { partly_ = partly; }
    const std::string& Caption1() const { return caption1_; }
    const std::string& Caption2() const { return caption2_; }

private:
    std::string caption1_;
    std::string caption2_;
    platform::ui::PicturePtr normal_;
    platform::ui::PicturePtr hover_;
    bool checked_ = false;
    bool radio_ = false;
    bool root_ = true;
    bool partly_ = false;
    std::string caption1Key_;
    std::string caption2Key_;
    platform::ui::PicturePtr checkedPicture_;
    platform::ui::PicturePtr secondNormal_;
    bool loadedOnce_ = false;
};

}  // namespace UiCtrl
