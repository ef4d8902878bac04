// The lock of the browser's model. The scan thread holds it while it files a
// found record, the list fill while it copies a node's files (which can take
// long), the selection-tip thread while it counts. The user-interface thread
// never takes it: a window waiting for it would freeze for a whole fill.
// Taking it there is a programming error that ends the program at once, in
// every build, so every test that reaches such a path fails. Work the
// user-interface thread needs done under it goes through
// platform::ui::RunOffUiThread.
#pragma once

#include <mutex>

namespace FileSelCtrl {

class ModelLock {
public:
    ModelLock() = default;
    ModelLock(const ModelLock&) = delete;
    ModelLock& operator=(const ModelLock&) = delete;

    // Re-entrant on one thread.
    void lock();
    bool try_lock();
    void unlock() { mutex_.unlock(); }

private:
    std::recursive_mutex mutex_;
};

}  // namespace FileSelCtrl
