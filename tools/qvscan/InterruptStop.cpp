#include "tools/qvscan/InterruptStop.h"

#include "engine/scan/StopToken.h"
#include "tools/qvscan/Listing.h"

#include <atomic>
#include <cstdio>
#include <iterator>

namespace qvscan {

namespace {

static_assert(std::atomic<int>::is_always_lock_free, "the handler stores into the stop flag's atomic int");
static_assert(std::atomic<StopToken*>::is_always_lock_free, "the handler reads the flag's address");

// Set before the handler is installed: the handler only stores into the flag.
std::atomic<StopToken*> g_stop{nullptr};
volatile std::sig_atomic_t g_interrupted = 0;
// The first stopping signal of the process; kept once set.
volatile std::sig_atomic_t g_stopSignal = 0;

// The signals that stop a command as Ctrl-C does.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void OnInterrupt(int signal) {
    g_interrupted = 1;
    if (g_stopSignal == 0) g_stopSignal = signal;
    if (StopToken* stop = g_stop.load()) stop->RequestStop();
}

}  // namespace

InterruptStop::InterruptStop(StopToken& stop) : outerStop_(g_stop.load()), outerInterrupted_(g_interrupted != 0) {
    g_stop.store(&stop);
    g_interrupted = 0;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    // One stop at a time: a TERM that comes while a Ctrl-C is handled waits.
    sigemptyset(&action.sa_mask);
    for (int signal : kStopSignals) sigaddset(&action.sa_mask, signal);
    // Reads of the disk carry on across the signal; the second Ctrl-C (or
    // TERM, or HUP) gets the default action and ends the process.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &action, &previous_[i]);
}

InterruptStop::~InterruptStop() {
    // The outer flag first: a Ctrl-C from here on stops the outer scan.
    g_stop.store(outerStop_);
    if (g_interrupted != 0) {
        // The Ctrl-C ends the whole command; the action it left (the
        // default) stays, so that a second one ends the process.
        if (outerStop_) outerStop_->RequestStop();
        return;
    }
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &previous_[i], nullptr);
    g_interrupted = outerInterrupted_ ? 1 : 0;
}

bool InterruptStop::Interrupted() { return g_interrupted != 0; }

int InterruptStop::StopSignal() { return g_stopSignal; }

int StoppedStatus(int status) {
    if (status != kExitStopped || g_stopSignal == 0) return status;
    return 128 + g_stopSignal;
}

int StoppedWhileOpening(const char* command) {
    std::fprintf(stderr, "qvscan %s: stopped while the target was being opened; nothing was scanned\n", command);
    std::printf("# Stopped: the target was still being opened; nothing was scanned\n");
    std::fflush(stdout);
    return kExitStopped;
}

}  // namespace qvscan
