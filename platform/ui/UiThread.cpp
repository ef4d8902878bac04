#include "platform/ui/UiThread.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <thread>

#include "platform/ui/HandOff.h"
#include "platform/ui/PumpingWait.h"

namespace platform::ui {

bool IsUiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

void RunOffUiThread(const std::function<void()>& work) {
    if (!IsUiThread()) {
        work();
        return;
    }
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done.store(true);
    });
    WaitWhilePumping([&] { return done.load(); });
    worker.join();
}

bool PostToUiThread(std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || !work) return false;
    return InvokeHandedOff(app, std::move(work), Qt::QueuedConnection);
}

}  // namespace platform::ui
