// While one lives, Ctrl-C (SIGINT) stops the running scan the way the
// program's stop button does: it sets the scan's stop flag, the sector scan
// ends at the next block and the files found so far are still built and
// listed; during a recovery, the file being written is given up and the
// rest are not written. A second Ctrl-C ends the process at once.
#pragma once

class StopToken;

namespace qvscan {

class InterruptStop {
public:
    // `stop` (the scan context's flag) outlives this object.
    explicit InterruptStop(StopToken& stop);
    ~InterruptStop();
    InterruptStop(const InterruptStop&) = delete;
    InterruptStop& operator=(const InterruptStop&) = delete;

    // Whether a Ctrl-C came while this one lived.
    static bool Interrupted();
};

}  // namespace qvscan
