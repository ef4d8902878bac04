/*
 * Filters the whole application's events from construction to destruction, swallowing input and
 * letting the rest, such as painting and timers, through. A mouse press runs the callback unless
 * it is taken as a close. The first close, from a caption button or a Close event, is remembered
 * for CloseRequested, and later ones are swallowed without a trace.
 */
#include "browser/preview/InputFreeze.h"

#include <QApplication>
#include <QWindow>
#include <QEvent>
#include <QMouseEvent>

#include "app/skin/HomeBaseDialog.h"
#include "platform/ui/HandOff.h"

namespace FileSelCtrl {
namespace {

// The top-level widget a close is meant for: the widget itself, or the one
// behind the window-system window that got it first.
QWidget* WindowOf(QObject* watched) {
    if (watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // A child widget gives null, so closing one is never recorded as closing its window.
        return widget->isWindow() ? widget : nullptr;
    }
    if (!watched->isWindowType()) return nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowHandle() == watched) return widget;
    return nullptr;
}

}  // namespace

InputFreeze::InputFreeze(std::function<void()> reached) : reached_(std::move(reached)) {
    // A filter on the application object sees an event before the receiver does. The null check
    // covers running without an application object.
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

InputFreeze::~InputFreeze() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool InputFreeze::eventFilter(QObject* watched, QEvent* event) {
    // Sees every event first, messages posted from other threads too.
    platform::ui::HandOffAcquire(watched);
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            // The close button of a skinned window's caption closes it, as
            // the window manager's close does.
            if (QWidget* window = WindowOf(watched); window != nullptr && !anyClose_) {
                // The position is relative to the event's receiver; it fits the window only
                // because WindowOf turns child widgets down.
                const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
                if (CaptionCloseAt(window, at) != nullptr) {
                    // Kept apart from closeRequested_, which turns null by itself when the window
                    // is destroyed. The flag still stops a later request from taking the first
                    // one's place.
                    anyClose_ = true;
                    closeRequested_ = window;
                    event->ignore();
                    return true;
                }
            }
            if (reached_) reached_();
            event->ignore();
            return true;
        case QEvent::NonClientAreaMouseButtonPress:
            if (reached_) reached_();
            event->ignore();
            return true;
        case QEvent::Close:
            if (!anyClose_) {
                if (QWidget* window = WindowOf(watched)) {
                    anyClose_ = true;
                    closeRequested_ = window;
                }
            }
            // Reached whether or not the request was recorded, so no window closes by this event
            // during the wait.
            event->ignore();
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::NonClientAreaMouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::ContextMenu:
            event->ignore();
            return true;
        default:
            return false;
    }
}

}  // namespace FileSelCtrl
