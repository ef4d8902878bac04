/*
 * Answers stop or go on from the scan settings' flag first, then from the progress sink.
 */
#include "carving/toolkit/RawSearchProgress.h"

#include "engine/ScanSettings.h"
#include "engine/scan/IProgress.h"

RawSearchProgress& RawSearchProgress::GetInstance() {
    static RawSearchProgress holder;
    return holder;
}

int RawSearchProgress::Check() {
    if (ScanSettings::Instance().stopRequested.load(std::memory_order_relaxed)) return 0;
    IProgress* progress = progress_.load();
    if (!progress) return 1;
    progress->WaitWhilePaused();
    // Asked after the wait, since a stop may come during the pause.
    return progress->IsStopped() ? 0 : 1;
}
