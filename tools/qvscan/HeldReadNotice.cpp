#include "tools/qvscan/HeldReadNotice.h"

#include <cinttypes>
#include <utility>

namespace qvscan {

namespace {

// The notice that lives (main's), for the progress line's words.
std::mutex g_liveLock;
HeldReadNotice* g_live = nullptr;  // guarded by g_liveLock

using HeldClock = disk_held_read::Clock;

std::string Duration(HeldClock::duration held) {
    const auto seconds = std::max<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(held).count(), 0);
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64 ":%02" PRId64, seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return text;
}

// The sectors a held read asks for: "sector N", or "sectors N to M".
std::string Sectors(std::uint64_t first, std::uint64_t count) {
    if (count <= 1) return "sector " + std::to_string(first);
    return "sectors " + std::to_string(first) + " to " + std::to_string(first + count - 1);
}

}  // namespace

HeldReadNotice::HeldReadNotice(std::string command, std::FILE* out, Times times)
    : command_(std::move(command)), out_(out), times_(times) {
    {
        std::lock_guard live(g_liveLock);
        g_live = this;
    }
    // Told on the reading thread as a read begins or comes back: it only
    // wakes the watcher.
    subscription_.emplace([this] {
        {
            std::lock_guard guard(lock_);
            wake_ = true;
        }
        changed_.notify_all();
    });
    watcher_ = std::thread([this] { Watch(); });
}

HeldReadNotice::~HeldReadNotice() {
    subscription_.reset();
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    watcher_.join();
    std::lock_guard live(g_liveLock);
    if (g_live == this) g_live = nullptr;
}

namespace {
// The live notice; it outlives every progress line (main's lives longest).
HeldReadNotice* LiveNotice() {
    std::lock_guard live(g_liveLock);
    return g_live;
}
}  // namespace

HeldReadNotice::ProgressLine::ProgressLine(std::function<void()> redraw) {
    HeldReadNotice* notice = LiveNotice();
    if (!notice) return;
    {
        std::lock_guard guard(notice->lock_);
        notice->redraw_ = std::move(redraw);
        notice->wake_ = true;
    }
    notice->changed_.notify_all();
}

HeldReadNotice::ProgressLine::~ProgressLine() {
    HeldReadNotice* notice = LiveNotice();
    if (!notice) return;
    // The line goes with its owner: no call of it is under way after this.
    std::unique_lock guard(notice->lock_);
    notice->redraw_ = nullptr;
    notice->redrawn_.wait(guard, [notice] { return notice->redrawing_ == 0; });
}

std::string HeldReadNotice::LineWords() {
    std::chrono::milliseconds after;
    {
        std::lock_guard live(g_liveLock);
        if (!g_live) return {};
        after = g_live->times_.sayAfter;
    }
    const std::optional<disk_held_read::Held> held = disk_held_read::Current();
    if (!held) return {};
    const HeldClock::duration waited = HeldClock::now() - held->since;
    if (waited < after) return {};
    return "the disk is slow on the read of " + Sectors(held->sector, held->sectors) + ": waiting " +
           Duration(waited) + " for its answer";
}

void HeldReadNotice::Say(const std::string& line) {
    std::fputs(line.c_str(), out_);
    std::fflush(out_);
}

void HeldReadNotice::Watch() {
    // The read being watched: the oldest one held.
    std::uint64_t serial = 0, sector = 0, sectors = 0;
    HeldClock::time_point since{};
    bool said = false;
    HeldClock::time_point next = HeldClock::time_point::max();
    std::unique_lock guard(lock_);
    while (!stopping_) {
        wake_ = false;
        std::function<void()> redraw = redraw_;
        if (redraw) ++redrawing_;
        guard.unlock();
        const std::optional<disk_held_read::Held> held = disk_held_read::Current();
        const HeldClock::time_point now = HeldClock::now();
        std::string lines;
        bool draw = false;
        if (said && (!held || held->serial != serial)) {
            // The read said to be waited for came back.
            // A read that delivered part of its sectors and failed on the
            // next one failed: only the sector it failed at is new.
            if (redraw)
                draw = true;
            else if (const auto failedAt = disk_held_read::FailedAt(serial))
                lines += "qvscan " + command_ + ": the read of " + Sectors(sector, sectors) + " failed at sector " +
                         std::to_string(*failedAt) + " after " + Duration(now - since) +
                         " (the disk gave it up); going on\n";
            else
                lines += "qvscan " + command_ + ": the disk answered the read of " + Sectors(sector, sectors) +
                         " after " + Duration(now - since) + "; going on\n";
            said = false;
        }
        if (!held) {
            serial = 0;
            next = HeldClock::time_point::max();
        } else if (held->serial != serial) {
            serial = held->serial;
            sector = held->sector;
            sectors = held->sectors;
            since = held->since;
            next = since + times_.sayAfter;
        }
        if (held && now >= next) {
            if (redraw)
                draw = true;
            else
                lines += "qvscan " + command_ + ": waiting for the disk: it is slow on the read of " +
                         Sectors(sector, sectors) + ", and its answer has been waited for " + Duration(now - since) +
                         "; the read is waited for until it comes back (Ctrl-C stops and lists what was found)\n";
            said = true;
            // A line on the terminal shows the time going by; lines of their
            // own come seldom.
            next = now + (redraw ? std::chrono::milliseconds(1000) : times_.sayEvery);
        }
        if (!lines.empty()) Say(lines);
        if (draw) redraw();
        guard.lock();
        if (redraw && --redrawing_ == 0) redrawn_.notify_all();
        if (stopping_ || wake_) continue;
        if (next == HeldClock::time_point::max())
            changed_.wait(guard, [this] { return wake_ || stopping_; });
        else
            changed_.wait_until(guard, next, [this] { return wake_ || stopping_; });
    }
}

}  // namespace qvscan
