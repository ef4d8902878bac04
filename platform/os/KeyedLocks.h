// A process-wide table of locks picked by a key (a name or a number), for
// work that must not run twice at once on the same thing, such as two
// recoveries of one found file. Entries exist only while someone holds or
// waits for them. The lock is re-entrant for the thread that holds it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class KeyedLock {
public:
    explicit KeyedLock(std::string_view key);
    explicit KeyedLock(std::uint64_t key);
    ~KeyedLock();
    KeyedLock(const KeyedLock&) = delete;
    KeyedLock& operator=(const KeyedLock&) = delete;

    struct Entry;

private:
    void Acquire(std::string key);
    std::string key_;
    Entry* entry_ = nullptr;
};

// Number of keys currently in the table (held or waited for).
std::size_t KeyedLockCountForTests();

}  // namespace platform
