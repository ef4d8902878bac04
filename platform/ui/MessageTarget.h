// The window message contract: every window of the program receives messages
// through a virtual OnMessage, posted (queued, from any thread) or sent (a
// direct call on the window's own thread, a blocking queued call from others).
#pragma once

#include "platform/ui/Messages.h"

class QObject;
class QWidget;

namespace platform::ui {

class MessageTarget {
public:
    virtual ~MessageTarget() = default;
    // Handles one message; the result goes back to a sender.
    virtual LResult OnMessage(unsigned msg, WParam wParam, LParam lParam) = 0;
    // The QObject that queued messages are delivered to (the window itself).
    virtual QObject* MessageObject() = 0;
};

// Delivers the message and returns OnMessage's result. On the window's thread
// this is a direct call; from another thread the caller blocks until the
// window's thread has handled it (0 when the window goes away meanwhile). A
// window's thread must never wait on a thread that may be sending to it.
LResult SendMessage(MessageTarget* target, unsigned msg, WParam wParam = 0, LParam lParam = 0);
// Queues the message behind everything posted or sent before it; safe from any
// thread. False for a null target.
bool PostMessage(MessageTarget* target, unsigned msg, WParam wParam = 0, LParam lParam = 0);

// The same for a widget that may or may not take part in the contract: a
// widget that is no MessageTarget gets nothing (0 / false).
MessageTarget* AsMessageTarget(QWidget* widget);
LResult SendMessage(QWidget* target, unsigned msg, WParam wParam = 0, LParam lParam = 0);
bool PostMessage(QWidget* target, unsigned msg, WParam wParam = 0, LParam lParam = 0);

}  // namespace platform::ui
