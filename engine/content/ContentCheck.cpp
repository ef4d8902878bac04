/*
 * Holds the process's one recovery content check behind a lock, words a check's result for a
 * listing, and serves reads from bytes already in memory.
 */
#include "engine/content/ContentCheck.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace {

std::mutex& CheckLock() {
    static std::mutex lock;
    return lock;
}

// Hands out a bare reference, so callers hold CheckLock() for as long as they use it.
ContentCheckFn& Check() {
    static ContentCheckFn check;
    return check;
}

}  // namespace

void SetRecoveryContentCheck(ContentCheckFn check) {
    const std::lock_guard hold(CheckLock());
    Check() = std::move(check);
}

// Returns a copy made under the lock: the caller runs it unlocked, and a later set does not change
// it.
ContentCheckFn RecoveryContentCheck() {
    const std::lock_guard hold(CheckLock());
    return Check();
}

std::string ContentBrokenText(const ContentCheckResult& result) {
    std::string text = "its content does not check as a whole ";
    text += result.format.empty() ? std::string("file of its format") : result.format;
    if (result.stopsAt >= 0) text += " from byte " + std::to_string(result.stopsAt);
    return text;
}

std::string ContentNotCheckedText(const ContentCheckResult& result, bool recordsOnly) {
    if (result.verdict == ContentVerdict::kNotChecked && !result.notCheckedWhy.empty()) return result.notCheckedWhy;
    if (result.verdict != ContentVerdict::kStructureOnly)
        return recordsOnly ? "it was deleted and no check of its bytes told whether they are still its own"
                           : "its place is guessed";
    const std::string format = result.format.empty() ? std::string("its format") : result.format;
    // Offset 0 counts as known; only negative values mean none.
    if (result.unknownTailAt >= 0)
        return "its " + format + " ends at byte " + std::to_string(result.unknownTailAt) +
               " and the bytes after it are not its format's";
    return "only its structure checks as " + format;
}

bool MemoryContentSource::Read(std::int64_t offset, std::span<std::uint8_t> out) {
    // Subtracting avoids overflow in offset plus length. With 10 bytes, 3 from offset 8 fail (3 >
    // 2), while an empty read at 10 succeeds.
    if (offset < 0 || offset > Size() || static_cast<std::int64_t>(out.size()) > Size() - offset) return false;
    std::copy_n(bytes_.begin() + offset, out.size(), out.begin());
    return true;
}
