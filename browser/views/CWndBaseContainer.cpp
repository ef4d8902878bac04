/*
 * Holds what the browser panes share: a splitter drag, a mouse-leave notice and a repaint delayed
 * by a timer. Mouse moves first arm the grab zone, a left press starts the drag, and the release
 * hands the tracked position to the Relayout hook. Panes without a splitter mode pass their mouse
 * moves and presses on to QWidget.
 */
#include "browser/views/CWndBaseContainer.h"

#include <QMouseEvent>
#include <cstdlib>

namespace FileSelCtrl {

CWndBaseContainer::CWndBaseContainer(int mode, QWidget* parent) : MessageWindow<QWidget>(parent), mode_(mode) {
    if (mode_ & kTrackLeave) setMouseTracking(true);
    if (HasSplitter()) setMouseTracking(true);
}

bool CWndBaseContainer::Create(QWidget* parent, const QRect& rect, int controlId) {
    // Qt hides a widget that gets a new parent, so it can be made visible only after this call.
    setParent(parent);
    setObjectName(QString::number(controlId));
    setGeometry(rect);
    setVisible(true);
    return true;
}

platform::ui::LResult CWndBaseContainer::OnMessage(unsigned msg, platform::ui::WParam, platform::ui::LParam) {
    if (msg == kMsgScanStarted || msg == kMsgMoved) {
        // Restarting the timer folds a burst of requests into one repaint.
        SetTimer(kRepaintTimer, kRepaintDelayMs);
        return 1;
    }
    return 0;
}

void CWndBaseContainer::OnTimer(int id) {
    if (id != kRepaintTimer) return;
    KillTimer(kRepaintTimer);
    // Every descendant is marked dirty, and one synchronous paint of this
    // window draws them all in the same pass.
    for (QWidget* child : findChildren<QWidget*>()) child->update();
    repaint();
}

void CWndBaseContainer::mouseMoveEvent(QMouseEvent* e) {
    if ((mode_ & kTrackLeave) && !leaveTracked_) leaveTracked_ = true;
    if (!HasSplitter()) return QWidget::mouseMoveEvent(e);
    const int at = Coordinate(e->position().toPoint());
    if (!dragging_) {
        setCursor((mode_ & kVerticalSplitter) ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        if (anchor_ < 0) {
            // The first move grabs the mouse so that moves outside the window still arrive. With
            // an anchor of 40, a move to 46 keeps the grab and a move to 47 gives it up.
            anchor_ = at;
            grabMouse();
        } else if (std::abs(at - anchor_) > kGrabZone) {
            releaseMouse();
            unsetCursor();
            anchor_ = -1;
        }
        return;
    }
    const int clamped = ClampSplitterPos(at);
    if (clamped != trackPos_) {
        trackPos_ = clamped;
        update();
    }
}

void CWndBaseContainer::mousePressEvent(QMouseEvent* e) {
    if (!HasSplitter() || dragging_ || e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    dragging_ = true;
    trackPos_ = Coordinate(e->position().toPoint());
    grabMouse();
    anchor_ = -1;
    update();
}

void CWndBaseContainer::mouseReleaseEvent(QMouseEvent* e) {
    if (!dragging_) return QWidget::mouseReleaseEvent(e);
    dragging_ = false;
    releaseMouse();
    Relayout(true, trackPos_);
    trackPos_ = -1;
    repaint();
}

void CWndBaseContainer::leaveEvent(QEvent* e) {
    if ((mode_ & kTrackLeave) && leaveTracked_) {
        // One notice per stay, and only after a move reached this class, so an override of
        // mouseMoveEvent has to call the base.
        leaveTracked_ = false;
        OnMouseLeft();
    }
    QWidget::leaveEvent(e);
}

}  // namespace FileSelCtrl
