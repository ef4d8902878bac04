// The Qt event that carries a posted message to its window.
#pragma once

#include <QEvent>

#include "platform/ui/Messages.h"

namespace platform::ui {

class MessageEvent : public QEvent {
public:
    struct Message {
        unsigned msg;
        WParam wParam;
        LParam lParam;
    };

    // Marks the hand-off to the receiving thread (see HandOff.h): a poster
    // creates the event, then gives it to Qt without touching it again.
    MessageEvent(unsigned msg, WParam wParam, LParam lParam);
    // Qt deletes an event that was never delivered (its window went away).
    ~MessageEvent() override;
    static QEvent::Type EventType();

    // What was posted, and everything the poster wrote before posting it.
    Message Open() const;

private:
    Message message_;
};

// The message `e` carries, or null when it is some other event. Call first
// thing in the receiver's event handler: it marks the hand-off from the
// posting thread before the event is looked at (see HandOff.h).
const MessageEvent* AsMessageEvent(QObject* receiver, QEvent* e);

}  // namespace platform::ui
