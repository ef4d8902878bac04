// Set once when the main dialog closes the program: long waits of worker
// threads (a second disk enumeration, scan waits) give up instead of blocking exit.
#pragma once

#include <atomic>

inline std::atomic<bool>& ProgramClosing() {
    static std::atomic<bool> closing{false};
    return closing;
}
