#include "platform/ui/UiThread.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <mutex>
#include <shared_mutex>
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

namespace {

// The application object that work may be posted to. A thread that read the
// application's address could otherwise post while the application ends and
// reach an event dispatcher that is gone: a post holds the gate shared while
// Qt queues the work, and the application's end closes it (Qt calls its post
// routines before it takes its event dispatcher down).
struct PostGate {
    std::shared_mutex mutex;
    QCoreApplication* open = nullptr;
};

// Never destroyed: a worker may still post while the process ends.
PostGate& Gate() {
    static PostGate* gate = new PostGate;
    return *gate;
}

void ClosePostGate() {
    std::unique_lock lock(Gate().mutex);
    Gate().open = nullptr;
}

// Runs as each application object is made (at once when one exists already).
void OpenPostGate() {
    {
        std::unique_lock lock(Gate().mutex);
        Gate().open = QCoreApplication::instance();
    }
    qAddPostRoutine(&ClosePostGate);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(OpenPostGate)

bool PostToUiThread(std::function<void()> work) {
    if (!work) return false;
    std::shared_lock lock(Gate().mutex);
    QCoreApplication* app = Gate().open;
    if (app == nullptr) return false;
    return InvokeHandedOff(app, std::move(work), Qt::QueuedConnection);
}

}  // namespace platform::ui
