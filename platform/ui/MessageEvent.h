// The Qt event that carries a posted message to its window.
#pragma once

#include <QEvent>

#include "platform/ui/Messages.h"

namespace platform::ui {

class MessageEvent : public QEvent {
public:
    MessageEvent(unsigned msg, WParam wParam, LParam lParam);
    static QEvent::Type EventType();

    unsigned msg;
    WParam wParam;
    LParam lParam;
};

}  // namespace platform::ui
