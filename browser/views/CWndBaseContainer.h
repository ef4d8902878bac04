// Base window of every browser pane: the splitter drag (a band the user drags
// to resize the panes), the mouse-leave hook, the deferred repaint that the
// facade asks for when a scan starts or the browser moved, and skin hooks.
#pragma once

#include <QWidget>

#include "platform/ui/MessageWindow.h"

class TiXmlElement;

namespace FileSelCtrl {

enum ContainerMessage : unsigned {
    kMsgScanStarted = 2047,  // deferred repaint
    kMsgMoved = 2048,        // deferred repaint
};

class CWndBaseContainer : public platform::ui::MessageWindow<QWidget> {
public:
    enum Mode : int { kHorizontalSplitter = 1, kVerticalSplitter = 2, kTrackLeave = 4 };
    static constexpr int kRepaintTimer = 2;
    static constexpr int kRepaintDelayMs = 100;
    static constexpr int kGrabZone = 6;

    explicit CWndBaseContainer(int mode, QWidget* parent = nullptr);

    // A visible child window at the rectangle with the control id (object name).
    virtual bool Create(QWidget* parent, const QRect& rect, int controlId);
    virtual void OnMouseLeft() {}
    virtual void ReadSkin(const TiXmlElement*) {}
    virtual void WriteSkin(TiXmlElement*) {}
    virtual int ClampSplitterPos(int position) { return position; }
    virtual void Relayout(bool /*userMoved*/, int /*position*/) {}

    platform::ui::LResult OnMessage(unsigned msg, platform::ui::WParam w, platform::ui::LParam l) override;

    int SplitterPos() const { return splitterPos_; }

protected:
    void OnTimer(int id) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

    int mode_;
    int splitterPos_ = 0;

private:
    bool HasSplitter() const { return (mode_ & (kHorizontalSplitter | kVerticalSplitter)) != 0; }
    int Coordinate(const QPoint& p) const { return (mode_ & kVerticalSplitter) ? p.x() : p.y(); }

    int trackPos_ = -1;
    int anchor_ = -1;
    bool dragging_ = false;
    bool leaveTracked_ = false;
};

}  // namespace FileSelCtrl
