/*
 * Keeps the state in a flag under a mutex and uses the condition variable only for waking, so a
 * Set that comes before Wait is not lost.
 */
#include "platform/os/Event.h"

#include <chrono>

namespace platform {

Event::Event(bool manualReset, bool initiallySet) : manualReset_(manualReset), set_(initiallySet) {}

void Event::Set() {
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    if (manualReset_) cv_.notify_all();
    else cv_.notify_one();
}

void Event::Reset() {
    std::lock_guard lock(mutex_);
    set_ = false;
}

bool Event::Wait(int timeoutMs) {
    std::unique_lock lock(mutex_);
    auto isSet = [this] { return set_; };
    if (timeoutMs < 0) {
        cv_.wait(lock, isSet);
    } else if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), isSet)) {
        return false;
    }
    // Cleared under the same lock that saw it set, so no second waiter passes.
    if (!manualReset_) set_ = false;
    return true;
}

bool Event::IsSet() const {
    std::lock_guard lock(mutex_);
    return set_;
}

}  // namespace platform
