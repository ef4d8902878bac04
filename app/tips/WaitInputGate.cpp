/*
 * Filters the events of the whole application for as long as the gate object lives. Each event
 * passes through eventFilter, where true drops it and false lets it go on to its receiver. The
 * decision rests on the event type and on the window the receiver belongs to.
 */
#include "app/tips/WaitInputGate.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

#include "app/skin/HomeBaseDialog.h"
#include "platform/ui/HandOff.h"
#include "platform/ui/Messages.h"

namespace {

bool IsInput(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return true;
        default:
            return false;
    }
}

// The type test comes first because the cast is valid for mouse events only. Moves are let through
// as well as press and release.
bool IsOnCloseButton(QWidget* widget, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease &&
        event->type() != QEvent::MouseMove)
        return false;
    return CaptionCloseAt(widget, static_cast<QMouseEvent*>(event)->position().toPoint()) != nullptr;
}

}  // namespace

// The modal window is noted at construction, so the gate has to exist before any question that
// should take input is opened.
WaitInputGate::WaitInputGate(QWidget* tip) : tip_(tip), modalBefore_(QApplication::activeModalWidget()) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

WaitInputGate::~WaitInputGate() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool WaitInputGate::eventFilter(QObject* watched, QEvent* event) {
    // Sees every event first, messages posted from other threads too.
    platform::ui::HandOffAcquire(watched);
    // Qt gives input to the window object first and then to a widget; it is stopped at the widget.
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    QWidget* top = widget->window();
    // A spontaneous close comes from outside the program; the program's own close() calls pass.
    if (event->type() == QEvent::Close && widget->isWindow() && event->spontaneous() && top != tip_) {
        // The window manager's close asks as the close button does.
        if (auto* dialog = dynamic_cast<HomeBaseDialog*>(top)) {
            dialog->PostMessage(platform::ui::WM_COMMAND, HomeBaseDialog::kClose, 0);
            event->ignore();
            return true;
        }
        return false;
    }
    if (!IsInput(event->type())) return false;
    // A modal window passes if it is not the one noted at the start; with none noted, every modal
    // window passes.
    if (top == tip_ || (top->isModal() && top != modalBefore_) || IsOnCloseButton(widget, event)) return false;
    event->ignore();
    return true;
}
