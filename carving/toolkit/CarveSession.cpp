/*
 * Keeps the state that tells a walk where to stop and how much it may still read. Starts are kept
 * sorted as they are noted, so lookups are binary searches; charges add up in one counter, from
 * which the budget left is worked out at each query. Begin wipes all of it, so it has to come
 * before a search's first candidate or charge.
 */
#include "carving/toolkit/CarveSession.h"

#include <algorithm>
#include <iterator>

void CarveSession::Begin(CarveLimits limits) {
    limits_ = limits;
    families_.clear();
    walked_ = 0;
    cut_.clear();
    passed_.clear();
    claimOnly_.clear();
    lastArchive_ = LastCarvedFile();
    lastStream_ = LastCarvedFile();
    lastZeroEndRun_ = ZeroEndRun();
}

std::uint64_t CarveSession::CarveLimit(std::uint64_t times) const {
    if (limits_.largestFile <= 0) return 0;
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(times, static_cast<std::uint64_t>(limits_.largestFile), &bytes)) return UINT64_MAX;
    return bytes;
}

std::int64_t CarveSession::CutWalkedSize(std::int64_t bytes) const {
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
    return std::clamp<std::int64_t>(bytes, 0, std::max<std::int64_t>(limits_.largestFile, 0));
}

void CarveSession::NoteCandidate(int family, std::int64_t sector) {
    std::vector<std::int64_t>& starts = families_[family].starts;
    // The raw search notes candidates in ascending order: an append.
    if (starts.empty() || sector > starts.back()) {
        starts.push_back(sector);
        return;
    }
    // Here sector <= starts.back(), so the result is never end() and can be dereferenced.
    const auto at = std::lower_bound(starts.begin(), starts.end(), sector);
    if (*at != sector) starts.insert(at, sector);
}

std::optional<std::int64_t> CarveSession::NextCandidate(int family, std::int64_t sector) const {
    const auto found = families_.find(family);
    if (found == families_.end()) return std::nullopt;
    const std::vector<std::int64_t>& starts = found->second.starts;
    // Strictly after: with starts 10 and 50, asking from 10 gives 50.
    const auto after = std::upper_bound(starts.begin(), starts.end(), sector);
    if (after == starts.end()) return std::nullopt;
    return *after;
}

std::uint64_t CarveSession::WalkBudgetLeft() const {
    if (limits_.deviceBytes <= 0) return UINT64_MAX;
    std::uint64_t budget = 0;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(limits_.deviceBytes), kWalkBudgetTimes, &budget))
        return UINT64_MAX;
    return budget > walked_ ? budget - walked_ : 0;
}

void CarveSession::ChargeWalk(std::uint64_t bytes) {
    // Saturates, since a wrapped sum would hand spent budget back.
    walked_ = bytes > UINT64_MAX - walked_ ? UINT64_MAX : walked_ + bytes;
}

std::optional<std::int64_t> CarveSession::ClaimOnlyBefore(std::int64_t sector) const {
    const auto after = claimOnly_.lower_bound(sector);
    // Also covers the empty set.
    if (after == claimOnly_.begin()) return std::nullopt;
    return *std::prev(after);
}
