// What the window and qvscan say while the scanned disk holds a read: the
// read the system has been given and has not answered yet, where it is and
// since when. The disk's reading thread marks such a read for as long as it
// is in the system; anyone may look (the progress strip, qvscan's progress
// line) or be told when it begins or comes back (the box that asks whether
// to wait on closes itself when the read it was raised for returns).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace disk_held_read {

using Clock = std::chrono::steady_clock;

struct Held {
    std::uint64_t sector = 0;   // the first sector of the read
    std::uint64_t sectors = 0;  // how many it asks for
    Clock::time_point since;    // when it was handed to the system
    std::uint64_t serial = 0;   // tells one held read from the next
};

// The read held now, if any: the oldest still in the system.
std::optional<Held> Current();

// The sector at which the read of this serial came back failing (the system
// gave it up there, after delivering the sectors before it), rather than
// with all its bytes; known for the latest reads that came back, nothing
// for any other.
std::optional<std::uint64_t> FailedAt(std::uint64_t serial);

// Marks a read from the moment it is handed to the system until it comes
// back. Made and ended on the thread that makes the read.
class Scope {
public:
    Scope(std::uint64_t sector, std::uint64_t sectors);
    ~Scope();
    // The read came back failing at `sector` (its first one when it
    // delivered nothing): told before the scope ends.
    void Failed(std::uint64_t sector) { failedAt_ = sector; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    std::uint64_t serial_;
    std::optional<std::uint64_t> failedAt_;
};

// Calls `changed` on the thread where a read begins or comes back, each time
// one does, while the returned subscription lives. It must not block.
class Subscription {
public:
    explicit Subscription(std::function<void()> changed);
    ~Subscription();  // waits for a call under way
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

private:
    int key_;
};

}  // namespace disk_held_read
