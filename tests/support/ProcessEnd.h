// Waiting for a process that is not ours to collect: one killed as one of a
// group dies on its own time, and one whose parent went may stay a zombie
// that nothing here may reap; either way it has ended.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/TempDir.h"

namespace qvtest {

// True when the process has ended within `wait`: gone, or a zombie.
inline bool ProcessEndsWithin(pid_t pid, std::chrono::milliseconds wait) {
    if (pid <= 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::kill(pid, 0) != 0) return true;
        const std::string stat = ReadFileText("/proc/" + std::to_string(pid) + "/stat");
        const std::size_t paren = stat.rfind(')');
        if (paren != std::string::npos && stat.size() > paren + 2 && stat[paren + 2] == 'Z') return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace qvtest
