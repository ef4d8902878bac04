// While one lives, Ctrl-C (SIGINT) stops the running scan the way the
// program's stop button does: it sets the scan's stop flag, the sector scan
// ends at the next block and the files found so far are still built and
// listed; during a recovery, the file being written is given up and the
// rest are not written. A second Ctrl-C ends the process at once.
// One may live inside another (a quick scan of a whole disk holds one while
// each partition's recovery arms its own): the inner one takes Ctrl-C while
// it lives, and a Ctrl-C it took stops the outer one's flag too.
#pragma once

#include <csignal>

class StopToken;

namespace qvscan {

class InterruptStop {
public:
    // `stop` (the scan context's flag) outlives this object.
    explicit InterruptStop(StopToken& stop);
    ~InterruptStop();
    InterruptStop(const InterruptStop&) = delete;
    InterruptStop& operator=(const InterruptStop&) = delete;

    // Whether a Ctrl-C came while the innermost one lives (or lived, when
    // none does).
    static bool Interrupted();

private:
    StopToken* outerStop_;
    bool outerInterrupted_;
    struct sigaction previous_ {};
};

// A Ctrl-C that came while `command` still opened its target: says that
// nothing was scanned, on both streams, and answers the status of a stop.
int StoppedWhileOpening(const char* command);

}  // namespace qvscan
