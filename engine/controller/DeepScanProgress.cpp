#include "engine/controller/DeepScanProgress.h"

#include "engine/scan/StopToken.h"

int DeepScanProgress::OnProgress(const ProgressRecord* record) {
    if (!record || record->total == 0) return -1;
    // The pause is taken here, parked, before the strip shows the report.
    const bool go = GoOnAfterPause();
    const int shown = outer_->OnProgress(record);
    return go && shown != 0 ? 1 : 0;
}

void DeepScanProgress::WaitWhilePaused() {
    {
        std::lock_guard guard(parkLock_);
        parked_ = true;
    }
    outer_->WaitWhilePaused();
    {
        // Waits for a look at the searches that is under way.
        std::lock_guard guard(parkLock_);
        parked_ = false;
    }
}

bool DeepScanProgress::IsStopped() {
    if (!stop_.IsStopped() && outer_->IsStopped()) stop_.RequestStop();
    return stop_.IsStopped();
}

bool DeepScanProgress::WhileParked(const std::function<void()>& look) {
    std::lock_guard guard(parkLock_);
    if (!parked_ || outer_->GetState() != kProgressPaused) return false;
    look();
    return true;
}
