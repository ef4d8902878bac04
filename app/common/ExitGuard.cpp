#include "app/common/ExitGuard.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/os/Log.h"

namespace {

std::mutex g_guardLock;
std::unique_ptr<std::function<bool()>> g_stopWork;  // the live guard's, under g_guardLock
std::atomic<bool> g_armed{false};

void OnExit() {
    if (!g_armed.exchange(false)) return;
    bool stopped = false;
    {
        std::lock_guard lock(g_guardLock);
        if (g_stopWork != nullptr && *g_stopWork) stopped = (*g_stopWork)();
    }
    WriteLog("%s: exit called while the main window runs%s; the process ends\r\n", "ExitGuard",
             stopped ? "; the scan was told to stop" : "");
    std::fflush(nullptr);
    std::fputs(stopped ? ExitGuard::kEndNotice : ExitGuard::kIdleEndNotice, stderr);
    std::_Exit(ExitGuard::kExitDisplayGone);
}

}  // namespace

ExitGuard::ExitGuard(std::function<bool()> stopWork) {
    {
        std::lock_guard lock(g_guardLock);
        g_stopWork = std::make_unique<std::function<bool()>>(std::move(stopWork));
    }
    g_armed = true;
    Rearm();
}

ExitGuard::~ExitGuard() {
    g_armed = false;
    std::lock_guard lock(g_guardLock);
    g_stopWork.reset();
}

void ExitGuard::Rearm() {
    // Each registration is one more call of OnExit; the first one that finds
    // the guard armed ends the process, the others do nothing.
    if (g_armed) std::atexit(OnExit);
}
