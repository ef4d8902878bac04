/*
 * Keeps a set of half-open intervals in a map from begin to end; Insert does all the merging, so
 * Intersect can walk neighbours in order and clip them.
 */
#include "engine/search/ClusterIntervals.h"

#include <algorithm>
#include <iterator>

void ClusterIntervals::Insert(std::int64_t begin, std::int64_t end) {
    if (end <= begin) return;
    auto it = intervals_.upper_bound(begin);
    if (it != intervals_.begin()) {
        auto before = std::prev(it);
        if (before->second >= begin) {
            // Touching counts as overlapping: with [0,10) and [20,30) held, inserting [10,20)
            // absorbs both and leaves [0,30).
            begin = before->first;
            end = std::max(end, before->second);
            it = intervals_.erase(before);
        }
    }
    while (it != intervals_.end() && it->first <= end) {
        end = std::max(end, it->second);
        it = intervals_.erase(it);
    }
    intervals_.emplace(begin, end);
}

void ClusterIntervals::Intersect(std::int64_t begin, std::int64_t end, std::vector<Interval>& out) const {
    if (end <= begin) return;
    auto it = intervals_.upper_bound(begin);
    // The interval before may reach into the range; if it does not, b < e drops it.
    if (it != intervals_.begin()) --it;
    for (; it != intervals_.end() && it->first < end; ++it) {
        const std::int64_t b = std::max(begin, it->first);
        const std::int64_t e = std::min(end, it->second);
        if (b < e) out.push_back({b, e});
    }
}
