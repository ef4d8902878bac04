#include "wizard/progress/ProgressMeter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace UiCtrl {

namespace {
// Products of a byte count and milliseconds overflow 64 bits on large disks.
using Wide = __int128;
}  // namespace

void ProgressMeter::Start(std::int64_t now, std::int64_t estimateSeconds) {
    std::lock_guard lock(mutex_);
    s_ = Snapshot{};
    s_.startTick = now;
    s_.lastUpdateTick = now;
    (void)estimateSeconds;  // a guess from the size: the measured rate replaces it
    counting_ = false;
    StartRate(now);
    lastDone_ = -1;
}

int ProgressMeter::SetProgress(std::int64_t done, std::int64_t total, std::int64_t now) {
    if (done == 0 && total > 0) {
        // The work of this total starts now (a deep pass's sector scan after
        // its start-up): the time before it tells nothing of the speed.
        std::lock_guard lock(mutex_);
        StartRate(now);
        return -1;
    }
    if (done <= 0 || total <= 0 || done > total) return -1;
    std::lock_guard lock(mutex_);
    s_.lastUpdateTick = now;
    counting_ = false;
    const int p = static_cast<int>(static_cast<Wide>(done) * 100 / total);
    if (p > s_.percent) s_.percent = p;
    if (s_.startTick == 0 || s_.startTick > now) s_.startTick = now;
    UpdateRate(done, now);
    CheckSteady(done, now);
    // A start-up speed or one still changing says little of what is left:
    // nothing is shown then, and an earlier figure is withdrawn.
    if (now - rateSince_ < kStartUpMs || !steady_ || rate_ <= 0) {
        s_.remainingSeconds = 0;
        return 0;
    }
    if (done >= total) return 0;
    // Whole seconds; the small addend keeps an exact quotient whole.
    const double remaining = static_cast<double>(total - done) / rate_ / 1000.0 + 1e-6;
    if (remaining < 1.0) return 0;
    s_.remainingSeconds = remaining > INT32_MAX ? INT32_MAX : static_cast<int>(remaining);
    return 0;
}

void ProgressMeter::StartRate(std::int64_t now) {
    rate_ = 0;
    lastDone_ = 0;
    lastRateTick_ = now;
    rateSince_ = now;
    stretchTick_ = now;
    stretchDone_ = 0;
    lastStretchRate_ = -1;
    steady_ = false;
}

void ProgressMeter::CheckSteady(std::int64_t done, std::int64_t now) {
    if (now - stretchTick_ < kSteadyStretchMs) return;
    const double rate = static_cast<double>(done - stretchDone_) / static_cast<double>(now - stretchTick_);
    steady_ = rate > 0 && lastStretchRate_ > 0 &&
              std::abs(rate - lastStretchRate_) <= 0.25 * std::max(rate, lastStretchRate_);
    lastStretchRate_ = rate;
    stretchTick_ = now;
    stretchDone_ = done;
}

void ProgressMeter::UpdateRate(std::int64_t done, std::int64_t now) {
    if (lastDone_ < 0) {
        // The first report: the rate since the start.
        const std::int64_t elapsed = now - rateSince_;
        if (elapsed > 0) rate_ = static_cast<double>(done) / static_cast<double>(elapsed);
    } else if (now > lastRateTick_ && done >= lastDone_) {
        // The rate of the latest stretch counts the more the longer it was:
        // after kRateMemoryMs, 63 % of the estimate is the recent speed, so a
        // scan that speeds up or slows down is followed within seconds.
        const double span = static_cast<double>(now - lastRateTick_);
        const double recent = static_cast<double>(done - lastDone_) / span;
        const double weight = 1.0 - std::exp(-span / static_cast<double>(kRateMemoryMs));
        rate_ = rate_ <= 0 ? recent : rate_ + weight * (recent - rate_);
    } else if (now <= lastRateTick_) {
        return;  // a clock that did not move tells nothing of the speed
    }
    lastDone_ = done;
    lastRateTick_ = now;
}

void ProgressMeter::Pause(std::int64_t now) {
    std::lock_guard lock(mutex_);
    s_.pauseTick = now;
}

bool ProgressMeter::Continue(std::int64_t now) {
    std::lock_guard lock(mutex_);
    if (s_.pauseTick == 0) return false;
    if (now > s_.pauseTick) {
        s_.startTick += now - s_.pauseTick;
        lastRateTick_ += now - s_.pauseTick;  // nor does the rate take in the pause
        rateSince_ += now - s_.pauseTick;
        stretchTick_ += now - s_.pauseTick;
    }
    s_.pauseTick = 0;
    return true;
}

std::string ProgressMeter::ClockText(std::int64_t now) {
    std::lock_guard lock(mutex_);
    const int r = s_.remainingSeconds;
    if (r <= 0) return {};
    const int hours = r / 3600;
    const int minutes = (r / 60) % 60;
    int seconds = r % 60;
    if (now - s_.lastUpdateTick >= 1000) {
        s_.lastUpdateTick = now;
        s_.countdown = s_.countdown <= 0 ? 59 : s_.countdown - 1;
        counting_ = true;
    }
    // Between two steps of the countdown the shown seconds stay where it is.
    if (counting_) seconds = s_.countdown;
    char text[48];
    std::snprintf(text, sizeof text, "   %02d:%02d:%02d", hours, minutes, seconds);
    return text;
}

ProgressMeter::Snapshot ProgressMeter::Get() const {
    std::lock_guard lock(mutex_);
    return s_;
}

int ProgressMeter::Percent() const {
    std::lock_guard lock(mutex_);
    return s_.percent;
}

}  // namespace UiCtrl
