#include "tools/qvscan/InterruptStop.h"

#include "engine/ScanSettings.h"

#include <atomic>
#include <csignal>

namespace qvscan {

namespace {

static_assert(std::atomic<int>::is_always_lock_free, "the handler stores into an atomic int");

// Set before the handler is installed: the handler may not construct the
// settings object, only store into the word it already has.
std::atomic<int>* g_stopWord = nullptr;
volatile std::sig_atomic_t g_interrupted = 0;
struct sigaction g_previous {};

extern "C" void OnInterrupt(int) {
    g_interrupted = 1;
    if (g_stopWord) g_stopWord->store(1, std::memory_order_relaxed);
}

}  // namespace

InterruptStop::InterruptStop() {
    g_stopWord = &ScanSettings::Instance().stopRequested;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Reads of the disk carry on across the signal; the second Ctrl-C gets
    // the default action and ends the process.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &action, &g_previous);
}

InterruptStop::~InterruptStop() { sigaction(SIGINT, &g_previous, nullptr); }

bool InterruptStop::Interrupted() { return g_interrupted != 0; }

}  // namespace qvscan
