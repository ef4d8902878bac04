// The one stop flag of a scan. The user's stop (the wizard's Stop button,
// qvscan's Ctrl-C, a progress sink that answers stopped) ends the pass and
// the results found so far are built; the controller's Stop, given when its
// results are being released, ends the pass and builds nothing. Every search,
// analyser read and progress check of the scan reads this one flag; it is
// written from any thread.
#pragma once

#include <atomic>

class StopToken {
public:
    // The user's stop: the pass ends, what was found is built.
    void RequestStop() {
        int none = kGoOn;
        state_.compare_exchange_strong(none, kStopKeep);
    }
    // The pass ends and no results are built (overrides a user's stop).
    void Abandon() { state_.store(kStopDiscard); }
    void Clear() { state_.store(kGoOn); }

    bool IsStopped() const { return state_.load(std::memory_order_relaxed) != kGoOn; }
    bool IsAbandoned() const { return state_.load() == kStopDiscard; }

private:
    static constexpr int kGoOn = 0;
    static constexpr int kStopKeep = 1;
    static constexpr int kStopDiscard = 2;
    std::atomic<int> state_{kGoOn};
};
