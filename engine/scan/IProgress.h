// The progress, pause and stop interface of a running scan: controllers and
// searches report how far they are and ask whether to go on. Implemented by
// the progress strip of the results page.
#pragma once

#include <cstdint>

// What a progress report says. The record starts zeroed; reporters fill the
// fields they use.
enum ProgressKind : std::int32_t {
    kProgressScanStarts = 0,  // the sector scan starts
    kProgressRunning = 2,
    kProgressBuilding = 3,    // building the results
    kProgressFinished = 4,
};

struct ProgressRecord {
    std::int32_t kind = 0;
    std::int64_t total = 0;
    std::int64_t done = 0;
    // The last error word of the tree builder (set by some searches, not read).
    std::int32_t lastBuilderError = 0;
};

// Scan states answered by GetState.
enum ProgressState : int { kProgressIdle = 0, kProgressActive = 1, kProgressPaused = 2 };

class IProgress {
public:
    virtual ~IProgress() = default;

    // Shows the report, then answers GoOnAfterPause(); -1 for a null record or
    // a total of 0 (nothing shown, no wait).
    virtual int OnProgress(const ProgressRecord* record) = 0;
    // Blocks the calling scan thread while the user has paused the scan; returns
    // at once otherwise, and once the scan is continued or stopped.
    virtual void WaitWhilePaused() = 0;
    // True once the scan has been stopped; never blocks.
    virtual bool IsStopped() = 0;
    virtual int GetState() = 0;

    // Waits out a pause, then answers whether the scan goes on.
    bool GoOnAfterPause() {
        WaitWhilePaused();
        return !IsStopped();
    }
};

// Sends one report of the given kind; the answer of OnProgress, or 1 without a sink.
inline int ReportProgress(IProgress* progress, std::int32_t kind, std::int64_t total, std::int64_t done) {
    if (!progress) return 1;
    ProgressRecord record;
    record.kind = kind;
    record.total = total;
    record.done = done;
    return progress->OnProgress(&record);
}
