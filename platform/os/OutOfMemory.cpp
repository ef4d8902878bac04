#include "platform/os/OutOfMemory.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace platform {

namespace {

std::atomic<OutOfMemoryHook> g_hook{nullptr};

void NewHandler() { OnOutOfMemory(); }

// operator new reaches the hook as soon as this file is linked in, before the
// application has installed its own hook.
const bool g_newHandlerInstalled = (std::set_new_handler(&NewHandler), true);

}  // namespace

void SetOutOfMemoryHook(OutOfMemoryHook hook) {
    g_hook.store(hook);
    std::set_new_handler(&NewHandler);
}

void OnOutOfMemory() {
    static_cast<void>(g_newHandlerInstalled);
    if (OutOfMemoryHook hook = g_hook.load()) hook();
    // No hook, or it came back: nothing more can be done without memory.
    static const char kNotice[] = "Quarvelton: out of memory\n";
    ssize_t ignored = ::write(STDERR_FILENO, kNotice, sizeof kNotice - 1);
    static_cast<void>(ignored);
    std::abort();
}

}  // namespace platform
