// While one lives, Ctrl-C (SIGINT) stops the running scan the way the
// program's stop button does: it sets the scan's stop flag, the sector scan
// ends at the next block and the files found so far are still built and
// listed; during a recovery, the file being written is given up and the
// rest are not written. A second Ctrl-C ends the process at once.
// SIGTERM (what `timeout` and a shutdown send) and SIGHUP (a terminal
// closed) stop it the same way; the command then ends with 128 plus the
// signal's number, as a process that signal ended would (StoppedStatus).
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
    // The signal of the first stop the process was given (SIGINT, SIGTERM
    // or SIGHUP); 0 when none came.
    static int StopSignal();

private:
    StopToken* outerStop_;
    bool outerInterrupted_;
    struct sigaction previous_[3] {};
};

// The exit status of a command that a stop ended (kExitStopped): 128 plus
// the number of the signal that stopped it, 130 for Ctrl-C; any other status
// as it is.
int StoppedStatus(int status);

// A Ctrl-C that came while `command` still opened its target: says that
// nothing was scanned, on both streams, and answers the status of a stop.
int StoppedWhileOpening(const char* command);

}  // namespace qvscan
