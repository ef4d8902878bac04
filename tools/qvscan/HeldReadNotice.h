// What qvscan says while the disk holds a read (disk_held_read): a read
// handed to the system that has not come back yet is waited for, however
// long; once it has been held a while, the error output says that the tool
// is waiting for the disk, where the disk is slow and for how long, again
// every so often, and says when the read came back and the command goes on.
// On a terminal, the deep scan's progress line says it instead (ProgressLine).
// Time decides only what is said, never what is read.
#pragma once

#include "storage/DiskHeldRead.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace qvscan {

class HeldReadNotice {
public:
    struct Times {
        // A read held this long is said; then again this often.
        std::chrono::milliseconds sayAfter{5000};
        std::chrono::milliseconds sayEvery{30000};
    };

    // Says on `out` for `command`; one lives at a time (main's).
    HeldReadNotice(std::string command, std::FILE* out, Times times);
    HeldReadNotice(std::string command, std::FILE* out) : HeldReadNotice(std::move(command), out, Times{}) {}
    ~HeldReadNotice();
    HeldReadNotice(const HeldReadNotice&) = delete;
    HeldReadNotice& operator=(const HeldReadNotice&) = delete;

    // While one lives, a held read is said by calling `redraw` (about once a
    // second, and as it comes back) instead of in lines of its own.
    class ProgressLine {
    public:
        explicit ProgressLine(std::function<void()> redraw);
        ~ProgressLine();
        ProgressLine(const ProgressLine&) = delete;
        ProgressLine& operator=(const ProgressLine&) = delete;
    };

    // The progress line's words for the read held now: "the disk is slow on
    // the read of sectors N to M: waiting H:MM:SS for its answer", once it
    // was held long enough to be said; empty otherwise, and while no notice
    // lives.
    static std::string LineWords();

private:
    void Watch();
    void Say(const std::string& line);

    const std::string command_;
    std::FILE* const out_;
    const Times times_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool wake_ = false;      // guarded by lock_
    bool stopping_ = false;  // guarded by lock_
    std::function<void()> redraw_;  // guarded by lock_
    int redrawing_ = 0;             // guarded by lock_: calls of redraw_ under way
    std::condition_variable redrawn_;
    std::optional<disk_held_read::Subscription> subscription_;
    std::thread watcher_;
};

}  // namespace qvscan
