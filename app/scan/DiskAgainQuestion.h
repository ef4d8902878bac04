// The question whether a disk that stopped answering, asked again after
// every pause, gets one more round: asked by the thread whose read met the
// silence, shown and answered on the user-interface thread. The asking
// thread is held (WorkerHold) until the answer and reads nothing meanwhile.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>

#include "app/common/WorkerHold.h"

class QWidget;

class DiskAgainQuestion {
public:
    explicit DiskAgainQuestion(WorkerHold& hold) : hold_(hold) {}

    // The asking thread: holds the worker, lets `post` hand the question to
    // the user-interface thread, and waits for the answer: true, try again.
    // One question at a time; a second asker waits for the first's answer.
    bool Ask(const std::function<void()>& post);
    // Asked and not answered yet.
    bool Pending() const { return pending_.load(); }
    // The user-interface thread: answers the question waiting (none: nothing
    // happens) and lets the worker go.
    void Answer(bool again);

    // The skinned question in the language text `key`, with "Try again" (the
    // default, Return) and "Stop" (Escape, the caption's close): true for try again.
    static bool Show(QWidget* owner, const char* key);

private:
    WorkerHold& hold_;
    std::mutex askMutex_;  // one asker at a time
    std::atomic<bool> pending_{false};
    std::atomic<bool> again_{false};
};
