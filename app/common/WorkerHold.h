// A worker thread held while the user-interface thread asks the user
// something: while anyone holds it, the worker's Wait blocks. Each question
// holds it once and lets go once, so two questions at a time (a cancel, and
// a disk that stopped answering) each keep the worker until answered. The
// recovery's writer waits at its next report; a thread whose read met a
// silent disk waits inside that read.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

class WorkerHold {
public:
    void Hold();
    // Lets go of one hold; the worker goes on once none is left.
    void Release();
    // Lets go of every hold (the asker is going away).
    void ReleaseAll();
    bool Held() const;
    // Returns at once when nothing holds the worker, else when the last hold goes.
    void Wait() const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable released_;
    std::atomic<int> holds_{0};  // changed under mutex_
};
