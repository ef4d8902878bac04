// The pause-and-stop check of the raw search and of the analysers' sector
// reads: a process-wide holder of the progress sink, asked before every
// sector an analyser reads. Without a sink it only asks the scan settings'
// stop flag.
#pragma once

#include <atomic>

class IProgress;

class RawSearchProgress {
public:
    static RawSearchProgress& GetInstance();

    void SetCallback(IProgress* progress) { progress_ = progress; }
    void ClearCallback() { progress_ = nullptr; }
    // 1 to go on (after waiting while paused), 0 to stop.
    int Check();

private:
    std::atomic<IProgress*> progress_{nullptr};
};
