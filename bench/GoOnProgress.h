// A progress sink for benchmarks: takes every report, never pauses or stops.
#pragma once

#include "engine/scan/IProgress.h"

namespace bench_support {

class GoOn : public IProgress {
public:
    int OnProgress(const ProgressRecord*) override { return 1; }
    void WaitWhilePaused() override {}
    bool IsStopped() override { return false; }
    int GetState() override { return kProgressActive; }
};

}  // namespace bench_support
