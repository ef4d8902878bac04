// The lock the devices serialise their reads with. It is re-entrant: a disk
// that reopens itself in the middle of a read reads sectors again. A thread
// that must wait without it (a disk asked again after a pause, a question to
// the user) lets go of every level it holds for that wait and takes them
// back after it (CCriticalSectionRelease).
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

class CCriticalSectionLock {
public:
    void Enter() {
        if (m_owner.load() == std::this_thread::get_id()) {
            ++m_depth;
            return;
        }
        m_mutex.lock();
        m_owner.store(std::this_thread::get_id());
        m_depth = 1;
    }
    void Leave() {
        if (--m_depth > 0) return;
        m_owner.store(std::thread::id{});
        m_mutex.unlock();
    }
    // Lets go of every level the calling thread holds: the count to take back.
    int LeaveAll() {
        const int levels = m_depth;
        m_depth = 0;
        m_owner.store(std::thread::id{});
        m_mutex.unlock();
        return levels;
    }
    void Reenter(int levels) {
        m_mutex.lock();
        m_owner.store(std::this_thread::get_id());
        m_depth = levels;
    }
    bool HeldByThisThread() const { return m_owner.load() == std::this_thread::get_id(); }

private:
    std::mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
    int m_depth = 0;  // written by the owner only
};

// Holds a CCriticalSectionLock for its own lifetime.
class CCriticalSectionGuard {
public:
    explicit CCriticalSectionGuard(CCriticalSectionLock* lock) : m_lock(lock) { m_lock->Enter(); }
    ~CCriticalSectionGuard() { m_lock->Leave(); }
    CCriticalSectionGuard(const CCriticalSectionGuard&) = delete;
    CCriticalSectionGuard& operator=(const CCriticalSectionGuard&) = delete;

private:
    CCriticalSectionLock* m_lock;
};

// Lets go of a CCriticalSectionLock the calling thread holds, every level of
// it, for its own lifetime, and takes it back as it was.
class CCriticalSectionRelease {
public:
    explicit CCriticalSectionRelease(CCriticalSectionLock* lock) : m_lock(lock), m_levels(lock->LeaveAll()) {}
    ~CCriticalSectionRelease() { m_lock->Reenter(m_levels); }
    CCriticalSectionRelease(const CCriticalSectionRelease&) = delete;
    CCriticalSectionRelease& operator=(const CCriticalSectionRelease&) = delete;

private:
    CCriticalSectionLock* m_lock;
    int m_levels;
};
