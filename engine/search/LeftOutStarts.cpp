/*
 * Keeps starts in two parallel vectors until they are full, then only as a count and the first one
 * past the bound; the queries join both groups.
 */
#include "engine/search/LeftOutStarts.h"

#include <algorithm>

void LeftOutStarts::Add(std::int64_t sector) {
    if (count_++ == 0) first_ = sector;
    if (starts_.size() < kKeptStarts) {
        starts_.push_back(sector);
        marked_.push_back(false);
        return;
    }
    if (notKept_++ == 0) firstNotKept_ = sector;
}

void LeftOutStarts::MarkListed(const std::function<bool(std::int64_t sector)>& listed) {
    for (std::size_t i = 0; i < starts_.size(); ++i) {
        // A start counted by an earlier call is skipped, so asking again with another test never
        // counts it twice.
        if (marked_[i] || !listed(starts_[i])) continue;
        marked_[i] = true;
        ++listed_;
        if (firstListed_ < 0 || starts_[i] < firstListed_) firstListed_ = starts_[i];
    }
}

bool LeftOutStarts::AnyMayBe(const std::function<bool(std::int64_t sector)>& where) const {
    return notKept_ > 0 || std::any_of(starts_.begin(), starts_.end(), where);
}

std::int64_t LeftOutStarts::FirstListed() const {
    // The value -1 means none and must not reach std::min: with -1 and 500 the answer is 500.
    if (firstListed_ < 0) return firstNotKept_;
    if (firstNotKept_ < 0) return firstListed_;
    return std::min(firstListed_, firstNotKept_);
}
