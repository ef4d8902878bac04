// The progress sink a deep scan hands its tree builder and its searches. It
// forwards to the progress strip and adds two things the scan needs:
// - stop: it answers stop once the scan's stop flag is set, and a stop the
//   strip answers sets that flag, so that every search and analyser read
//   polling the flag ends as well;
// - a parked pause: while it holds the scan thread in a pause, the writer's
//   threads may look at the searches' state through WhileParked, and the
//   scan thread cannot leave the pause before such a look has finished.
#pragma once

#include <functional>
#include <mutex>

#include "engine/scan/IProgress.h"

class StopToken;

class DeepScanProgress final : public IProgress {
public:
    // `outer` is borrowed; `stop` is the scan's stop flag.
    DeepScanProgress(IProgress* outer, StopToken& stop) : outer_(outer), stop_(stop) {}

    int OnProgress(const ProgressRecord* record) override;
    void WaitWhilePaused() override;
    bool IsStopped() override;
    int GetState() override { return outer_->GetState(); }

    // Runs `look` when the scan thread is parked in a pause and the strip
    // says paused, holding it there meanwhile; false (nothing run) otherwise.
    bool WhileParked(const std::function<void()>& look);

private:
    IProgress* outer_;
    StopToken& stop_;
    std::mutex parkLock_;
    bool parked_ = false;
};
