// The lock the devices serialise their reads with. It is re-entrant: a disk
// that reopens itself in the middle of a read reads sectors again.
#pragma once

#include <mutex>

class CCriticalSectionLock {
public:
    void Enter() { m_mutex.lock(); }
    void Leave() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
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
