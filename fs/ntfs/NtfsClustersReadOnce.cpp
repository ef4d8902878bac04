/*
 * Cuts each extent where it overlaps clusters already mapped, using a growing set of intervals
 * that carries over from one extent to the next.
 */
#include "fs/ntfs/NtfsClustersReadOnce.h"

#include "engine/search/ClusterIntervals.h"

#include <cstdint>
#include <limits>

std::vector<NtfsExtent> WithClustersReadOnce(const std::vector<NtfsExtent>& extents) {
    std::vector<NtfsExtent> out;
    ClusterIntervals read;
    std::vector<ClusterIntervals::Interval> seen;
    for (const NtfsExtent& e : extents) {
        if (e.lcn < 0 || e.length <= 0) {
            out.push_back(e);
            continue;
        }
        const std::int64_t end =
            e.length > std::numeric_limits<std::int64_t>::max() - e.lcn ? std::numeric_limits<std::int64_t>::max()
                                                                        : e.lcn + e.length;
        // With clusters 103 and 104 already read, an extent at LCN 100, VCN 50, length 10 becomes
        // 100 for 3, a gap of 2 at VCN 53, and 105 for 5 at VCN 55. Empty pieces are dropped.
        auto piece = [&](std::int64_t from, std::int64_t to, bool gap) {
            if (to > from) out.push_back({gap ? -1 : from, e.vcn + (from - e.lcn), to - from});
        };
        seen.clear();
        read.Intersect(e.lcn, end, seen);
        std::int64_t at = e.lcn;
        for (const ClusterIntervals::Interval& s : seen) {
            piece(at, s.begin, false);
            piece(s.begin, s.end, true);
            at = s.end;
        }
        piece(at, end, false);
        // Must follow the Intersect call, or the extent would overlap itself and turn wholly into
        // a gap.
        read.Insert(e.lcn, end);
    }
    return out;
}
