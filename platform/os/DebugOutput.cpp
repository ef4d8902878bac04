/*
 * Sends each text to the installed sink if there is one, otherwise to standard error if the
 * environment asks for it. The mutex covers both replacing the sink and running it.
 */
#include "platform/os/DebugOutput.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

std::mutex g_sinkMutex;
std::function<void(std::string_view)> g_sink;

bool EnvironmentWantsOutput() {
    // Decided once, at the first text that finds no sink; later changes to the variable have no
    // effect.
    static const bool wanted = [] {
        const char* v = std::getenv("QUARVELTON_DEBUG_OUTPUT");
        return v && *v && std::string_view(v) != "0";
    }();
    return wanted;
}

}  // namespace

void OutputDebugText(std::string_view text) {
    {
        std::lock_guard lock(g_sinkMutex);
        if (g_sink) {
            // The mutex is held here, so a sink must not call back into this module.
            g_sink(text);
            return;
        }
    }
    if (!EnvironmentWantsOutput()) return;
    const char* p = text.data();
    std::size_t n = text.size();
    while (n > 0) {
        ssize_t w = ::write(STDERR_FILENO, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

void SetDebugOutputSink(std::function<void(std::string_view)> sink) {
    std::lock_guard lock(g_sinkMutex);
    g_sink = std::move(sink);
}

}  // namespace platform
