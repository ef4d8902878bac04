#include "engine/content/CheckMemory.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// What the calling thread holds of any budget: a thread that holds a share
// and asks for more must not wait for itself.
thread_local std::uint64_t t_held = 0;

}  // namespace

CheckMemory::Share::~Share() { GiveBack(); }

CheckMemory::Share::Share(Share&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

CheckMemory::Share& CheckMemory::Share::operator=(Share&& other) noexcept {
    if (this != &other) {
        GiveBack();
        owner_ = std::exchange(other.owner_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

void CheckMemory::Share::GiveBack() {
    if (!owner_) return;
    owner_->Release(bytes_);
    owner_ = nullptr;
    bytes_ = 0;
}

CheckMemory::CheckMemory(std::uint64_t total) : total_(total) {}

CheckMemory& CheckMemory::Shared() {
    static CheckMemory memory(kSharedBytes);
    return memory;
}

CheckMemory::Share CheckMemory::Take(std::uint64_t bytes, const std::function<bool()>& stopped) {
    std::unique_lock hold(lock_);
    for (;;) {
        if (bytes > total_) return {};
        if (held_ <= total_ && bytes <= total_ - held_) break;
        if (t_held > 0) return {};
        if (stopped && stopped()) return {};
        // The stop has no way to wake the wait: it is looked at now and then.
        ++waiting_;
        returned_.wait_for(hold, std::chrono::milliseconds(100));
        --waiting_;
    }
    held_ += bytes;
    t_held += bytes;
    return Share(this, bytes);
}

void CheckMemory::Release(std::uint64_t bytes) {
    {
        const std::lock_guard hold(lock_);
        held_ -= std::min(bytes, held_);
    }
    t_held -= std::min(bytes, t_held);
    returned_.notify_all();
}

std::uint64_t CheckMemory::Total() const {
    const std::lock_guard hold(lock_);
    return total_;
}

std::uint64_t CheckMemory::Held() const {
    const std::lock_guard hold(lock_);
    return held_;
}

std::size_t CheckMemory::Waiting() const {
    const std::lock_guard hold(lock_);
    return waiting_;
}

void CheckMemory::SetTotal(std::uint64_t total) {
    {
        const std::lock_guard hold(lock_);
        total_ = total;
    }
    returned_.notify_all();
}
