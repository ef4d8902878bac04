// The worker threads the content checks run on, one per core, beside the
// threads that scan and write: a check decodes a whole file and must not hold
// up the reads of a scan or the writes of a recovery. Jobs run in the order
// they are handed in. The destructor runs the jobs still waiting (each one
// looks at its own stop and ends at once when told) and joins the threads.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class CheckPool {
public:
    // One thread per core by default. A pool of no threads (asked for 0, or
    // none could be made) runs each job on the thread that hands it in.
    explicit CheckPool(unsigned threads = CoreCount());
    ~CheckPool();
    CheckPool(const CheckPool&) = delete;
    CheckPool& operator=(const CheckPool&) = delete;

    static unsigned CoreCount();
    // The process's one pool, made at its first use: the recovery, the
    // window's background checks and qvscan's --check share its threads.
    static CheckPool& Shared();

    unsigned Threads() const { return static_cast<unsigned>(threads_.size()); }
    // Whether the calling thread is one of a pool's: a job that waits for
    // the pool's jobs could wait for itself, so it runs them itself.
    static bool OnAPoolThread();

    // Hands a job to the threads; it runs on one of them.
    void Post(std::function<void()> job);

    // Runs `job` on the threads; its answer (or its exception) comes
    // through the future.
    template <typename Job>
    auto Run(Job job) -> std::future<decltype(job())> {
        using Answer = decltype(job());
        auto task = std::make_shared<std::packaged_task<Answer()>>(std::move(job));
        std::future<Answer> answer = task->get_future();
        Post([task] { (*task)(); });
        return answer;
    }

private:
    void Work();

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;  // guarded by lock_
    bool closing_ = false;                   // guarded by lock_
    std::vector<std::thread> threads_;
};
