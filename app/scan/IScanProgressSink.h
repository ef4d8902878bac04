// The progress strip as the scan driver sees it: the engine's progress
// interface plus the end-of-scan notice, the pause and resume of a preview
// and the question about a disk that stopped answering. The results page's progress strip implements it.
#pragma once

#include "engine/scan/IProgress.h"

class IScanProgressSink : public IProgress {
public:
    // Called on the scan thread when a scan (or an import) has ended; posts
    // the end to the user-interface thread and returns.
    virtual int OnScanFinished() = 0;
    // Pauses the scan: its next progress check blocks until DoContinue.
    virtual void DoPause() = 0;
    virtual void DoContinue() = 0;
    // The scanned disk still does not answer after every pause: whether it
    // is asked again for another round (true) or given up. Called on the
    // thread whose read met the silence, which waits for the answer; without
    // anyone to ask, given up.
    virtual bool AskDiskAgain() { return false; }
};
