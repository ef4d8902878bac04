/*
 * Polls a condition on the calling thread, handling Qt events between tests, until it holds or the
 * deadline passes.
 */
#include "platform/ui/PumpingWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

namespace platform::ui {

bool WaitWhilePumping(const std::function<bool()>& finished, int timeoutMs) {
    const QDeadlineTimer deadline = timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    // The condition is tested before the deadline, so a timeout of 0 still succeeds when it
    // already holds.
    while (!finished()) {
        if (deadline.hasExpired()) return false;
        // Short slices: the condition is usually set by another thread.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents();
        if (!finished()) QThread::msleep(1);
    }
    return true;
}

}  // namespace platform::ui
