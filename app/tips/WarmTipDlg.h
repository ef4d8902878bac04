// The tip after a recovery: a picture for the current language with a link
// to the help page, a check box that turns the tip off and a close button.
#pragma once

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>

#include "app/skin/ItemMap.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Geometry.h"

class WarmTipDlg : public platform::ui::Dialog {
public:
    static constexpr int kDontShowAgain = 801;
    static constexpr int kClose = 802;
    static constexpr int kWidth = 540;
    static constexpr int kHeight = 345;
    static constexpr int kFirstPicture = 494;  // one JPEG per language index
    static constexpr platform::ui::Rect kLinkRect{170, 260, 360, 290};

    explicit WarmTipDlg(QWidget* parent = nullptr);

    UiCtrl::ItemMap& Items() { return items_; }
    UiCtrl::UiItem* HoveredItem() const { return hovered_; }
    bool ShowsHandCursor() const { return handCursor_; }

    platform::ui::LResult OnMessage(unsigned msg, platform::ui::WParam wParam, platform::ui::LParam lParam) override;

protected:
    bool OnInitDialog() override;
    bool OnCommand(platform::ui::WParam wParam, platform::ui::LParam lParam);
    void OnMouseLBtnUp(int x, int y);
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetHovered(UiCtrl::UiItem* item);

    UiCtrl::ItemMap items_;
    UiCtrl::UiItem* hovered_ = nullptr;
    bool handCursor_ = false;
};
