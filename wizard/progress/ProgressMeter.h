// The numbers behind the scan progress strip: the highest percentage, the
// start and pause ticks, the remaining-time estimate and the clock's
// countdown. The scan thread reports into it and the user-interface thread
// reads it; every member is guarded by one lock, so neither side ever sees
// half an update. Times are milliseconds of a monotonic clock passed in.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace UiCtrl {

class ProgressMeter {
public:
    // Stop and pause are no longer offered from this percentage on.
    static constexpr int kLatePercent = 96;
    // The first seconds of the measured work run at a start-up speed (caches
    // filling, the searches meeting a volume's first structures), often far
    // from the speed of the rest: no time left is shown from them.
    static constexpr std::int64_t kStartUpMs = 10000;
    // The rate is compared over stretches of at least this length: the time
    // left is shown only while the last two stretches ran within a quarter
    // of each other's speed.
    static constexpr std::int64_t kSteadyStretchMs = 3000;
    // How long a stretch of scanning takes to make up 63 % of the rate.
    static constexpr std::int64_t kRateMemoryMs = 1000;

    struct Snapshot {
        int percent = 0;
        std::int64_t startTick = 0;
        std::int64_t pauseTick = 0;
        std::int64_t lastUpdateTick = 0;
        int remainingSeconds = 0;
        int countdown = 0;
    };

    // Begins a scan at `now`; the estimate of the whole scan in seconds is not
    // shown (the measured rate is).
    void Start(std::int64_t now, std::int64_t estimateSeconds);
    // One report of `done` out of `total`: -1 (ignored) when done is 0, above
    // total or total is 0; otherwise 0. The percentage only ever rises and
    // stays at most 100. A report of 0 done marks where the work it counts
    // begins (a deep pass's sector scan after its start-up): the rate is
    // measured from there, or from the start without one. The remaining time
    // is what is left at the measured rate, which weights the recent reports
    // more (kRateMemoryMs); it is shown once kStartUpMs of that work have
    // passed and only while the rate holds steady (kSteadyStretchMs), and is
    // withdrawn (0) otherwise.
    int SetProgress(std::int64_t done, std::int64_t total, std::int64_t now);
    // The pause tick while paused, 0 otherwise.
    void Pause(std::int64_t now);
    // Moves the start forward by the length of the pause, so pauses do not
    // count as scanning time. False when not paused.
    bool Continue(std::int64_t now);
    // One step of the clock: the remaining time as hours, minutes and seconds
    // ("   %02d:%02d:%02d"), or an empty text while there is no estimate yet.
    // When no report arrived for a second the seconds count down 59 .. 0 and
    // start again, never below 0, until the next report.
    std::string ClockText(std::int64_t now);

    Snapshot Get() const;
    int Percent() const;

private:
    mutable std::mutex mutex_;
    Snapshot s_;
    // Set while reports have stopped and the clock counts the seconds itself.
    bool counting_ = false;
    // Bytes (or units) per millisecond, smoothed; 0 before the first report.
    double rate_ = 0;
    std::int64_t lastDone_ = -1;
    std::int64_t lastRateTick_ = 0;
    // Where the measured work began (pauses left out).
    std::int64_t rateSince_ = 0;
    // Where the current stretch of the steadiness check began, the speed of
    // the stretch before it (negative before one ended) and whether the last
    // two agreed.
    std::int64_t stretchTick_ = 0;
    std::int64_t stretchDone_ = 0;
    double lastStretchRate_ = -1;
    bool steady_ = false;

    void StartRate(std::int64_t now);
    void UpdateRate(std::int64_t done, std::int64_t now);
    void CheckSteady(std::int64_t done, std::int64_t now);
};

}  // namespace UiCtrl
