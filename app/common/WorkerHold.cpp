/*
 * Counts holds under a mutex; a waiting worker sleeps on released_ until the count is zero.
 * Release stops at zero, so one that comes after ReleaseAll cannot make the count negative.
 */
#include "app/common/WorkerHold.h"

void WorkerHold::Hold() {
    std::lock_guard lock(mutex_);
    ++holds_;
}

void WorkerHold::Release() {
    {
        std::lock_guard lock(mutex_);
        if (holds_ > 0) --holds_;
        if (holds_ > 0) return;
    }
    released_.notify_all();
}

void WorkerHold::ReleaseAll() {
    {
        std::lock_guard lock(mutex_);
        holds_ = 0;
    }
    released_.notify_all();
}

bool WorkerHold::Held() const { return holds_.load() > 0; }

void WorkerHold::Wait() const {
    if (holds_.load() == 0) return;
    std::unique_lock lock(mutex_);
    released_.wait(lock, [this] { return holds_.load() == 0; });
}
