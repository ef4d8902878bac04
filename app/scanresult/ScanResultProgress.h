// Progress and cancel of one scan-result save or load, shared between the
// worker (which reports steps) and the dialog (which draws the bar and
// cancels). Plain counters: a late read only changes one frame of the bar.
#pragma once

#include <atomic>

#include "engine/rsf/IDIRBuildCallback.h"

class ScanResultProgress : public IDIRBuildCallback {
public:
    int SetTotal(int n) override;
    // A step past the total leaves done at total - 1: the bar is full only
    // once the job says it is done.
    int AddProgress(int n) override;
    int SetProgress(int n) override;
    int SetDone() override;
    int IsCancelled() override { return cancelled_.load() ? -1 : 0; }

    void Cancel() { cancelled_ = 1; }
    bool Cancelled() const { return cancelled_.load() != 0; }
    int Total() const { return total_.load(); }
    int Done() const { return done_.load(); }
    // done * 100 / total, within 0..100.
    int Percent() const;

private:
    std::atomic<int> total_{1};
    std::atomic<int> done_{0};
    std::atomic<int> cancelled_{0};
};
