#include "tools/qvscan/InterruptStop.h"

#include "engine/scan/StopToken.h"

#include <atomic>
#include <csignal>

namespace qvscan {

namespace {

static_assert(std::atomic<int>::is_always_lock_free, "the handler stores into the stop flag's atomic int");

// Set before the handler is installed: the handler only stores into the flag.
StopToken* g_stop = nullptr;
volatile std::sig_atomic_t g_interrupted = 0;
struct sigaction g_previous {};

extern "C" void OnInterrupt(int) {
    g_interrupted = 1;
    if (g_stop) g_stop->RequestStop();
}

}  // namespace

InterruptStop::InterruptStop(StopToken& stop) {
    g_stop = &stop;
    g_interrupted = 0;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Reads of the disk carry on across the signal; the second Ctrl-C gets
    // the default action and ends the process.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &action, &g_previous);
}

InterruptStop::~InterruptStop() {
    sigaction(SIGINT, &g_previous, nullptr);
    g_stop = nullptr;
}

bool InterruptStop::Interrupted() { return g_interrupted != 0; }

}  // namespace qvscan
