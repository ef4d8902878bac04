#include "engine/content/CheckPool.h"

#include "platform/os/Log.h"

#include <algorithm>
#include <exception>
#include <system_error>

namespace {

thread_local bool t_poolThread = false;

}  // namespace

bool CheckPool::OnAPoolThread() { return t_poolThread; }

unsigned CheckPool::CoreCount() { return std::max(1u, std::thread::hardware_concurrency()); }

CheckPool& CheckPool::Shared() {
    static CheckPool pool;
    return pool;
}

CheckPool::CheckPool(unsigned threads) {
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
        try {
            threads_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            // Fewer threads than asked: the jobs still run, more slowly.
            break;
        }
    }
}

CheckPool::~CheckPool() {
    {
        const std::lock_guard hold(lock_);
        closing_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    // What is still handed in (no thread could be made, or a job handed in
    // the next as the threads ended) runs here.
    for (;;) {
        std::function<void()> job;
        {
            const std::lock_guard hold(lock_);
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

void CheckPool::Post(std::function<void()> job) {
    if (threads_.empty()) {
        job();
        return;
    }
    {
        const std::lock_guard hold(lock_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void CheckPool::Work() {
    t_poolThread = true;
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock hold(lock_);
            wake_.wait(hold, [this] { return closing_ || !jobs_.empty(); });
            // Closing still runs what waits: every future gets its answer.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        try {
            job();
        } catch (const std::exception& e) {
            // A job's exception goes through its future; one that escapes a
            // bare job must not end the program.
            WriteLog("Check pool: a job ended with an exception: %s\r\n", e.what());
        } catch (...) {
            WriteLog("Check pool: a job ended with an exception\r\n");
        }
    }
}
