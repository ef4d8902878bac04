// While one lives, Ctrl-C (SIGINT) stops the running scan the way the
// program's stop button does: the sector scan ends at the next block and the
// files found so far are still built and listed. A second Ctrl-C ends the
// process at once.
#pragma once

namespace qvscan {

class InterruptStop {
public:
    InterruptStop();
    ~InterruptStop();
    InterruptStop(const InterruptStop&) = delete;
    InterruptStop& operator=(const InterruptStop&) = delete;

    // Whether a Ctrl-C came while this one lived.
    static bool Interrupted();
};

}  // namespace qvscan
