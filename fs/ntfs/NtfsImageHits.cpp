/*
 * Collects hit sectors into ranges and counts how many sectors of a file's runs fall inside them.
 * Additions go to ranges_ in order of arrival and only mark the joined view stale. The first count
 * after a change has Joined sort and merge a copy, and later counts reuse it until the next
 * addition. ranges_ itself may therefore hold overlapping or touching ranges, while joined_ never
 * does.
 */
#include "fs/ntfs/NtfsImageHits.h"

#include <algorithm>

void ImageHitList::AddHitSector(std::int64_t sector) {
    if (sector == INT64_MAX) return;  // its range would end beyond 64 bits
    joinedStale_ = true;
    // While sectors arrive in ascending order the ranges are disjoint and
    // sorted, and only the last one can end at `sector`.
    const bool ascending = ascending_ && (ranges_.empty() || sector > lastSector_);
    const std::size_t from = ascending && !ranges_.empty() ? ranges_.size() - 1 : 0;
    // Once a sector arrives out of order or twice, this stays false and each later call scans from
    // the first range. A repeated sector opens a second range of length 1, which Joined merges
    // away.
    ascending_ = ascending;
    lastSector_ = sector;
    for (std::size_t i = from; i < ranges_.size(); ++i) {
        if (ranges_[i].first + ranges_[i].length != sector) continue;
        ++ranges_[i].length;
        return;
    }
    if (ranges_.size() >= kMaxRanges) return;
    ranges_.push_back({sector, 1});
}

const std::vector<ImageHitRange>& ImageHitList::Joined() const {
    if (!joinedStale_) return joined_;
    joined_ = ranges_;
    std::sort(joined_.begin(), joined_.end(),
              [](const ImageHitRange& a, const ImageHitRange& b) { return a.first < b.first; });
    // Merges in place: out never passes the element being read. {10,3}, {12,4}, {13,2} become
    // {10,6}, since 12 <= 13 extends the end to 16 and the third range lies within it.
    std::size_t out = 0;
    for (const auto& r : joined_) {
        if (out > 0 && r.first <= joined_[out - 1].first + joined_[out - 1].length) {
            auto& last = joined_[out - 1];
            last.length = std::max(last.first + last.length, r.first + r.length) - last.first;
        } else {
            joined_[out++] = r;
        }
    }
    joined_.resize(out);
    joinedStale_ = false;
    return joined_;
}

std::int64_t ImageHitList::CountInJoined(std::int64_t first, std::int64_t end) const {
    const auto& j = Joined();
    // The first range that ends after `first`.
    auto it = std::upper_bound(j.begin(), j.end(), first,
                               [](std::int64_t s, const ImageHitRange& r) { return s < r.first + r.length; });
    // Each overlap is clipped to [first, end). With ranges {10,6} and {20,2}, the query [14, 21)
    // gives 2 + 1 = 3.
    std::int64_t count = 0;
    for (; it != j.end() && it->first < end; ++it)
        count += std::min(end, it->first + it->length) - std::max(first, it->first);
    return count;
}

std::int64_t ImageHitList::CountRunSectorsInHits(const CNTFSRunList& runs, std::int64_t clusterBase,
                                                 std::int32_t spc) const {
    if (ranges_.empty() || spc <= 0) return 0;
    std::int64_t total = 0;
    for (const NtfsExtent& e : runs.Extents()) {
        std::int64_t offset = 0, first = 0, sectors = 0, end = 0;
        if (e.lcn < 0 || e.length <= 0) continue;
        if (__builtin_mul_overflow(e.lcn, std::int64_t{spc}, &offset) ||
            __builtin_add_overflow(clusterBase, offset, &first) ||
            __builtin_mul_overflow(e.length, std::int64_t{spc}, &sectors) ||
            __builtin_add_overflow(first, sectors, &end))
            continue;
        total += CountInJoined(first, end);
    }
    return total;
}
