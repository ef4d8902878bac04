#include "wizard/progress/ProgressMeter.h"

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
}

int ProgressMeter::SetProgress(std::int64_t done, std::int64_t total, std::int64_t now, bool deepMode) {
    if (done <= 0 || total <= 0 || done > total) return -1;
    std::lock_guard lock(mutex_);
    s_.lastUpdateTick = now;
    counting_ = false;
    const int p = static_cast<int>(static_cast<Wide>(done) * 100 / total);
    if (p > s_.percent) s_.percent = p;
    if (s_.startTick == 0 || s_.startTick > now) s_.startTick = now;
    const std::int64_t elapsed = now - s_.startTick;
    // Both passes: what is left at the rate measured so far. Early reports
    // say little about the rate, so nothing is shown before it settles.
    (void)deepMode;
    if (elapsed < kRateKnownMs) return 0;
    const Wide remaining = static_cast<Wide>(total - done) * elapsed / done / 1000;
    if (remaining <= 0) return 0;
    s_.remainingSeconds = remaining > INT32_MAX ? INT32_MAX : static_cast<int>(remaining);
    return 0;
}

void ProgressMeter::Pause(std::int64_t now) {
    std::lock_guard lock(mutex_);
    s_.pauseTick = now;
}

bool ProgressMeter::Continue(std::int64_t now) {
    std::lock_guard lock(mutex_);
    if (s_.pauseTick == 0) return false;
    if (now > s_.pauseTick) s_.startTick += now - s_.pauseTick;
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
