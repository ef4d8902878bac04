#include "platform/os/KeyedLocks.h"

#include <mutex>
#include <unordered_map>

namespace platform {

struct KeyedLock::Entry {
    std::recursive_mutex mutex;
    int users = 0;  // holders and waiters; the entry goes when it drops to 0
};

namespace {

struct Table {
    std::mutex mutex;
    std::unordered_map<std::string, std::unique_ptr<KeyedLock::Entry>> entries;
};

Table& TheTable() {
    static Table* table = new Table;  // never destroyed: usable from exit-time code
    return *table;
}

}  // namespace

KeyedLock::KeyedLock(std::string_view key) { Acquire("s:" + std::string(key)); }

KeyedLock::KeyedLock(std::uint64_t key) { Acquire("n:" + std::to_string(key)); }

void KeyedLock::Acquire(std::string key) {
    Table& t = TheTable();
    {
        std::lock_guard lock(t.mutex);
        auto& slot = t.entries[key];
        if (!slot) slot = std::make_unique<Entry>();
        entry_ = slot.get();
        ++entry_->users;
    }
    key_ = std::move(key);
    // Waiting happens outside the table lock, so other keys stay free.
    entry_->mutex.lock();
}

KeyedLock::~KeyedLock() {
    entry_->mutex.unlock();
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    if (--entry_->users == 0) t.entries.erase(key_);
}

std::size_t KeyedLockCountForTests() {
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    return t.entries.size();
}

}  // namespace platform
