/*
 * Shows a picture with skin items on top and handles the mouse for them itself, as the items are
 * not widgets. Moves, presses and releases are hit-tested against items_ and passed to the item
 * found; a release outside all items may open the link. Item commands come back through OnMessage
 * to OnCommand, which stores the check box or ends the dialog.
 */
#include "app/tips/WarmTipDlg.h"

#include <QPainter>

#include "app/ResourceManager.h"
#include "app/settings/Settings.h"
#include "app/skin/UiSdkWndBase.h"
#include "app/tips/TipSettings.h"
#include "platform/os/Log.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Shell.h"

using namespace platform::ui;

namespace {
// Packs the position into one LParam, the form the items' mouse methods take; PointX and PointY
// unpack it.
LParam PointOf(const QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    return MakeLParam(p.x(), p.y());
}
}  // namespace

WarmTipDlg::WarmTipDlg(QWidget* parent) : Dialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt sends moves only while a button is held, and neither hover nor the hand
    // cursor would follow the pointer.
    setMouseTracking(true);
}

bool WarmTipDlg::OnInitDialog() {
    UiCtrl::UiSdkWndBase::LoadSkinItems("WarmTip", this, items_);
    resize(kWidth, kHeight);
    return true;
}

LResult WarmTipDlg::OnMessage(unsigned msg, WParam wParam, LParam lParam) {
    // Commands end here and do not reach Dialog: 0 means handled, 1 an unknown id.
    if (msg == WM_COMMAND) return OnCommand(wParam, lParam) ? 0 : 1;
    return Dialog::OnMessage(msg, wParam, lParam);
}

bool WarmTipDlg::OnCommand(WParam wParam, LParam lParam) {
    switch (static_cast<int>(LowWord(wParam))) {
        case kDontShowAgain:
            // The check box posts its new state as the second parameter.
            settings::WriteString(kShowWarmKey, lParam != 0 ? "0" : "1");
            return true;
        case kClose: EndDialog(IDOK); return true;
        default: return false;
    }
}

// Keeps at most one item hovered: the old one goes back to normal before the new one is marked.
// Null means that the pointer is over no item.
void WarmTipDlg::SetHovered(UiCtrl::UiItem* item) {
    if (item == hovered_) return;
    if (hovered_) hovered_->SetState(UiCtrl::kStateNormal, nullptr);
    hovered_ = item;
    // Only a normal item turns to hover, so a pressed or otherwise marked one keeps its state.
    if (item && item->GetState() == UiCtrl::kStateNormal) item->SetState(UiCtrl::kStateHover, nullptr);
    update();
}

void WarmTipDlg::mouseMoveEvent(QMouseEvent* event) {
    const LParam point = PointOf(event);
    const int x = PointX(point), y = PointY(point);
    UiCtrl::UiItem* hit = UiCtrl::HitTest(items_, x, y);
    if (hit && hit == hovered_) hit->OnMouseMove(0, point);
    else SetHovered(hit);
    const bool inLink = kLinkRect.Contains(x, y);
    // The cursor is set only when the pointer crosses the edge of the link, not at each move.
    if (inLink != handCursor_) {
        handCursor_ = inLink;
        if (inLink) setCursor(Qt::PointingHandCursor);
        else unsetCursor();
    }
}

void WarmTipDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    setFocus();
    const LParam point = PointOf(event);
    if (UiCtrl::UiItem* hit = UiCtrl::HitTest(items_, PointX(point), PointY(point))) {
        // The state is set before the item's own handler runs, so the handler finds it pressed.
        hit->SetState(UiCtrl::kStatePressed, nullptr);
        hit->OnMouseLBtnDown(0, point);
        update();
    }
}

void WarmTipDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const LParam point = PointOf(event);
    OnMouseLBtnUp(PointX(point), PointY(point));
}

void WarmTipDlg::OnMouseLBtnUp(int x, int y) {
    // An item over the link takes the click; the address opens only outside items.
    if (UiCtrl::UiItem* hit = UiCtrl::HitTest(items_, x, y)) {
        hit->OnMouseLBtnUp(0, MakeLParam(x, y));
        update();
        return;
    }
    // The link is no item, only this fixed area of the window; if the layout of the pictures
    // changes, kLinkRect has to follow.
    if (!kLinkRect.Contains(x, y)) return;
    const std::string url = LoadLangString("TBUrl");
    const bool opened = platform::ui::OpenUrl(url);
    WriteLog("[%s:%d] goto %s\r\n", "WarmTipDlg::OnMouseLBtnUp", opened ? 1 : 0, url.c_str());
}

void WarmTipDlg::leaveEvent(QEvent*) {
    // No move arrives once the pointer is outside, so the hover and the cursor are reset here.
    SetHovered(nullptr);
    if (handCursor_) {
        handCursor_ = false;
        unsetCursor();
    }
}

void WarmTipDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Escape and Enter are kept from Dialog; the tip is ended by the kClose command.
        event->accept();
        return;
    }
    Dialog::keyPressEvent(event);
}

void WarmTipDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Canvas dc(painter);
    ResourceManager* rm = ResourceManager::GetInstance();
    dc.FillRect(Rect{0, 0, width(), height()}, Rgb(255, 255, 255));
    // Language index 2 takes picture 496, so the pictures must be numbered in the order of the
    // language indexes.
    ResourceManager::DrawImage(&dc, rm->LoadResourceImage(kFirstPicture + rm->LanguageIndex(), kResourceJpeg), 0, 0,
                               width(), height(), 0);
    // Drawn last, since the picture covers the whole window.
    UiCtrl::DrawAll(items_, dc);
}
