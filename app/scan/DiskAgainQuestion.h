// The question whether a disk that stopped answering, asked again after
// every pause, gets one more round: asked by the thread whose read met the
// silence, shown and answered on the user-interface thread. The asking
// thread is held (WorkerHold) until the answer and reads nothing meanwhile.
//
// One question is shown at a time: a second asker (another disk, or another
// thread's read) waits in line, holding no lock, until the first is
// answered, then asks its own. Its own stop ends that wait. Two boxes for one
// disk never come: the disk device lets one read at a time wait on a silent
// disk, and the reads after it learn the answer from the disk's state.
// A question asked while the disk holds a read is answered by the disk too:
// when that read comes back, the box closes as if the user said try again.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "app/common/WorkerHold.h"
#include "storage/DiskHeldRead.h"

class QWidget;

class DiskAgainQuestion {
public:
    // The asker's own stop: quick, takes no lock.
    using Stopped = std::function<bool()>;

    explicit DiskAgainQuestion(WorkerHold& hold) : hold_(hold) {}

    // The asking thread: waits its turn, then holds the worker, lets `post`
    // hand the question to the user-interface thread, and waits for the
    // answer: true, try again. Stopped (before its turn or while waiting for
    // it): false at once, nothing asked.
    bool Ask(const std::function<void()>& post, const Stopped& stopped = {});
    // Asked and not answered yet.
    bool Pending() const { return pending_.load(); }
    // The user-interface thread: answers the question waiting (none: nothing
    // happens) and lets the worker go; the next asker in line has its turn,
    // and every asker in line looks at its stop.
    void Answer(bool again);
    // A stop came: every asker in line looks at its stop.
    void LookAtStops();
    // Askers waiting for their turn (tests).
    int InLine() const;

    // The skinned question in the language text `key`, with "Try again" (the
    // default, Return) and "Stop" (Escape, the caption's close): true for try again.
    static bool Show(QWidget* owner, const char* key);
    // As Show, for the question asked now: asked while the disk held a read
    // (disk_held_read), the box says so in the text `heldKey` (the read's
    // sectors and how long it has been held: nothing failed and the disk was
    // not asked again), closes by itself as try again once that read comes
    // back, and is not shown when it came back before, nor for a read the
    // user said Stop about already (the answer stays Stop).
    bool ShowForAsked(QWidget* owner, const char* key, const char* heldKey);
    // The text of a box with the language text `text` itself.
    static bool ShowText(QWidget* owner, const std::string& text);

private:
    WorkerHold& hold_;
    // Never held while anyone waits for the user: askers in line wait on
    // turn_, the one in its turn on hold_.
    mutable std::mutex mutex_;
    std::condition_variable turn_;
    bool asking_ = false;  // an asker has its turn
    int inLine_ = 0;
    bool again_ = false;
    // The read the disk held when the question in turn was asked; none
    // when it held none.
    std::optional<disk_held_read::Held> heldRead_;
    std::atomic<bool> pending_{false};  // changed under mutex_
    // The held read the user said Stop about (its serial; 0: none): asked
    // about again, it is stopped without a box (user-interface thread).
    std::uint64_t stoppedHeldRead_ = 0;
};
