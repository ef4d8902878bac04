/*
 * Keeps the step counters behind the progress bar; the reporting calls also return the cancel
 * state, so a job can stop at its next step.
 */
#include "app/scanresult/ScanResultProgress.h"

#include <algorithm>
#include <cstdint>

int ScanResultProgress::SetTotal(int n) {
    if (n != 0) total_ = n;
    return 0;
}

int ScanResultProgress::AddProgress(int n) {
    const std::int64_t next = std::int64_t{done_.load()} + n;
    const int total = total_.load();
    // With 95 of 100 done, a step of 10 gives 99, while a step of 5 gives 100.
    done_ = static_cast<int>(next > total ? total - 1 : next);
    return IsCancelled();
}

int ScanResultProgress::SetProgress(int n) {
    const int total = total_.load();
    done_ = n > total ? total - 1 : n;
    return IsCancelled();
}

int ScanResultProgress::SetDone() {
    done_ = total_.load();
    return IsCancelled();
}

int ScanResultProgress::Percent() const {
    const int total = total_.load();
    if (total <= 0) return 0;
    // The product is taken in 64 bits because done * 100 can exceed an int.
    const std::int64_t p = std::int64_t{done_.load()} * 100 / total;
    return static_cast<int>(std::clamp<std::int64_t>(p, 0, 100));
}
