// The progress sink a deep scan hands its tree builder and its searches. It
// forwards to the progress strip and adds two things the scan needs:
// - stop: besides the user's stop it answers stop once the controller's Stop
//   or the process-wide stop request was given, so long analyses that poll
//   it end as well;
// - a parked pause: while it holds the scan thread in a pause, the writer's
//   threads may look at the searches' state through WhileParked, and the
//   scan thread cannot leave the pause before such a look has finished.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>

#include "engine/scan/IProgress.h"

class DeepScanProgress final : public IProgress {
public:
    // `outer` is borrowed; `stopFlag` is the controller's stop flag.
    DeepScanProgress(IProgress* outer, const std::atomic<int>& stopFlag) : outer_(outer), stopFlag_(stopFlag) {}

    int OnProgress(const ProgressRecord* record) override;
    void WaitWhilePaused() override;
    bool IsStopped() override;
    int GetState() override { return outer_->GetState(); }

    // Runs `look` when the scan thread is parked in a pause and the strip
    // says paused, holding it there meanwhile; false (nothing run) otherwise.
    bool WhileParked(const std::function<void()>& look);

private:
    IProgress* outer_;
    const std::atomic<int>& stopFlag_;
    std::mutex parkLock_;
    bool parked_ = false;
};
