#include "platform/ui/MessageTarget.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QWidget>

#include "platform/ui/HandOff.h"
#include "platform/ui/MessageEvent.h"

namespace platform::ui {

MessageEvent::MessageEvent(unsigned m, WParam w, LParam l) : QEvent(EventType()), message_{m, w, l} {
    HandOffRelease(this);
}

MessageEvent::~MessageEvent() { HandOffAcquire(this); }

const MessageEvent* AsMessageEvent(QObject* receiver, QEvent* e) {
    HandOffAcquire(receiver);
    return e->type() == MessageEvent::EventType() ? static_cast<const MessageEvent*>(e) : nullptr;
}

MessageEvent::Message MessageEvent::Open() const {
    HandOffAcquire(this);
    return message_;
}

QEvent::Type MessageEvent::EventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

LResult SendMessage(MessageTarget* target, unsigned msg, WParam wParam, LParam lParam) {
    if (target == nullptr) return 0;
    QObject* object = target->MessageObject();
    if (object == nullptr || object->thread() == QThread::currentThread())
        return target->OnMessage(msg, wParam, lParam);
    // Queued behind earlier posts, so a worker's posts and sends arrive in the
    // order it made them. Qt releases the caller when the call is dropped
    // because the window was deleted; the result then stays 0.
    LResult result = 0;
    InvokeHandedOff(
        object, [&result, target, msg, wParam, lParam] { result = target->OnMessage(msg, wParam, lParam); },
        Qt::BlockingQueuedConnection);
    return result;
}

bool PostMessage(MessageTarget* target, unsigned msg, WParam wParam, LParam lParam) {
    if (target == nullptr || target->MessageObject() == nullptr) return false;
    QObject* object = target->MessageObject();
    auto* event = new MessageEvent(msg, wParam, lParam);
    HandOffRelease(object);  // for the receiver's first look at the event's type
    QCoreApplication::postEvent(object, event);
    return true;
}

MessageTarget* AsMessageTarget(QWidget* widget) { return dynamic_cast<MessageTarget*>(widget); }

LResult SendMessage(QWidget* target, unsigned msg, WParam wParam, LParam lParam) {
    return SendMessage(AsMessageTarget(target), msg, wParam, lParam);
}

bool PostMessage(QWidget* target, unsigned msg, WParam wParam, LParam lParam) {
    return PostMessage(AsMessageTarget(target), msg, wParam, lParam);
}

}  // namespace platform::ui
