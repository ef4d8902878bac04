// A manual- or auto-reset event for signalling between threads: Wait blocks
// until the event is set. An auto-reset event lets exactly one waiter through
// per Set and clears itself; a manual-reset event stays set until Reset.
#pragma once

#include <condition_variable>
#include <mutex>

namespace platform {

class Event {
public:
    explicit Event(bool manualReset = true, bool initiallySet = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // True when the event was set within timeoutMs milliseconds (-1: no limit;
    // 0: just test it). An auto-reset event is cleared by the wait that sees it.
    bool Wait(int timeoutMs = -1);
    // The current state, without waiting or consuming it.
    bool IsSet() const;

private:
    const bool manualReset_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool set_;
};

}  // namespace platform
