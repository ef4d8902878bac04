// A Qt widget class with the window message contract: SendMessage and
// PostMessage reach the virtual OnMessage, and numbered timers reach OnTimer.
// Used as MessageWindow<QWidget>, MessageWindow<QDialog> ...
#pragma once

#include <QEvent>
#include <QTimer>
#include <map>

#include "platform/ui/MessageEvent.h"
#include "platform/ui/MessageTarget.h"

namespace platform::ui {

template <class Base>
class MessageWindow : public Base, public MessageTarget {
public:
    using Base::Base;

    LResult OnMessage(unsigned, WParam, LParam) override { return 0; }
    QObject* MessageObject() override { return this; }

    LResult SendMessage(unsigned msg, WParam wParam = 0, LParam lParam = 0) {
        return ui::SendMessage(static_cast<MessageTarget*>(this), msg, wParam, lParam);
    }
    bool PostMessage(unsigned msg, WParam wParam = 0, LParam lParam = 0) {
        return ui::PostMessage(static_cast<MessageTarget*>(this), msg, wParam, lParam);
    }

    // Starts (or restarts with a new period) timer `id`; each period calls OnTimer(id).
    void SetTimer(int id, int milliseconds) {
        QTimer*& timer = timers_[id];
        if (timer == nullptr) {
            timer = new QTimer(this);
            QObject::connect(timer, &QTimer::timeout, this, [this, id] { OnTimer(id); });
        }
        timer->start(milliseconds);
    }
    void KillTimer(int id) {
        auto it = timers_.find(id);
        if (it == timers_.end()) return;
        delete it->second;
        timers_.erase(it);
    }
    bool HasTimer(int id) const { return timers_.count(id) != 0; }

protected:
    virtual void OnTimer(int) {}

    bool event(QEvent* e) override {
        if (const MessageEvent* posted = AsMessageEvent(this, e)) {
            const MessageEvent::Message m = posted->Open();
            OnMessage(m.msg, m.wParam, m.lParam);
            return true;
        }
        return Base::event(e);
    }

private:
    std::map<int, QTimer*> timers_;  // children of the window, deleted with it
};

}  // namespace platform::ui
