#include "storage/DiskHeldRead.h"

#include <condition_variable>
#include <map>
#include <mutex>

namespace disk_held_read {

namespace {

struct State {
    std::mutex lock;
    std::condition_variable callEnded;
    std::map<std::uint64_t, Held> held;  // by serial: the oldest first
    // The latest reads that came back failing, by serial (a few kept), with
    // the sector each failed at.
    std::map<std::uint64_t, std::uint64_t> failed;
    std::uint64_t nextSerial = 1;
    std::map<int, std::function<void()>> listeners;
    std::map<int, int> callsUnderWay;
    int nextKey = 1;
};

// Never destroyed: a reading thread left with a read the system still
// holds (detached, see DiskReader) may end its mark after the process's
// statics have gone.
State& All() {
    static State* const state = new State;
    return *state;
}

// Tells every listener, none of them under the lock.
void Tell() {
    State& all = All();
    std::map<int, std::function<void()>> listeners;
    {
        std::lock_guard guard(all.lock);
        // Most reads have nobody listening: they pay the lock and nothing more.
        if (all.listeners.empty()) return;
        listeners = all.listeners;
        for (const auto& [key, listener] : listeners) ++all.callsUnderWay[key];
    }
    for (const auto& [key, listener] : listeners) listener();
    {
        std::lock_guard guard(all.lock);
        for (const auto& [key, listener] : listeners)
            if (--all.callsUnderWay[key] == 0) all.callsUnderWay.erase(key);
    }
    all.callEnded.notify_all();
}

}  // namespace

std::optional<Held> Current() {
    State& all = All();
    std::lock_guard guard(all.lock);
    if (all.held.empty()) return std::nullopt;
    return all.held.begin()->second;
}

std::optional<std::uint64_t> FailedAt(std::uint64_t serial) {
    State& all = All();
    std::lock_guard guard(all.lock);
    const auto it = all.failed.find(serial);
    if (it == all.failed.end()) return std::nullopt;
    return it->second;
}

Scope::Scope(std::uint64_t sector, std::uint64_t sectors) {
    State& all = All();
    {
        std::lock_guard guard(all.lock);
        serial_ = all.nextSerial++;
        all.held[serial_] = Held{sector, sectors, Clock::now(), serial_};
    }
    Tell();
}

Scope::~Scope() {
    State& all = All();
    {
        std::lock_guard guard(all.lock);
        all.held.erase(serial_);
        if (failedAt_) {
            constexpr std::size_t kKeptFailures = 16;
            all.failed[serial_] = *failedAt_;
            if (all.failed.size() > kKeptFailures) all.failed.erase(all.failed.begin());
        }
    }
    Tell();
}

Subscription::Subscription(std::function<void()> changed) {
    State& all = All();
    std::lock_guard guard(all.lock);
    key_ = all.nextKey++;
    all.listeners[key_] = std::move(changed);
}

Subscription::~Subscription() {
    State& all = All();
    std::unique_lock guard(all.lock);
    all.listeners.erase(key_);
    all.callEnded.wait(guard, [&] { return all.callsUnderWay.count(key_) == 0; });
}

}  // namespace disk_held_read
