#include "fs/ntfs/NtfsClustersReadOnce.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>

namespace {

// Disjoint cluster ranges [first, end), kept merged.
using RangeSet = std::map<std::int64_t, std::int64_t>;

void AddRange(RangeSet& ranges, std::int64_t first, std::int64_t end) {
    auto it = ranges.upper_bound(first);
    if (it != ranges.begin() && std::prev(it)->second >= first) {
        --it;
        first = it->first;
        end = std::max(end, it->second);
        it = ranges.erase(it);
    }
    while (it != ranges.end() && it->first <= end) {
        end = std::max(end, it->second);
        it = ranges.erase(it);
    }
    ranges.emplace(first, end);
}

}  // namespace

std::vector<NtfsExtent> WithClustersReadOnce(const std::vector<NtfsExtent>& extents) {
    std::vector<NtfsExtent> out;
    RangeSet read;
    for (const NtfsExtent& e : extents) {
        if (e.lcn < 0 || e.length <= 0) {
            out.push_back(e);
            continue;
        }
        const std::int64_t end =
            e.length > std::numeric_limits<std::int64_t>::max() - e.lcn ? std::numeric_limits<std::int64_t>::max()
                                                                        : e.lcn + e.length;
        auto piece = [&](std::int64_t from, std::int64_t to, bool gap) {
            if (to > from) out.push_back({gap ? -1 : from, e.vcn + (from - e.lcn), to - from});
        };
        std::int64_t at = e.lcn;
        auto it = read.upper_bound(at);
        if (it != read.begin() && std::prev(it)->second > at) --it;
        while (at < end) {
            if (it == read.end() || it->first >= end) {
                piece(at, end, false);
                break;
            }
            piece(at, std::max(at, it->first), false);
            const std::int64_t seenEnd = std::min(end, it->second);
            piece(std::max(at, it->first), seenEnd, true);
            at = seenEnd;
            ++it;
        }
        AddRange(read, e.lcn, end);
    }
    return out;
}
