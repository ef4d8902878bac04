/*
 * Holds the chosen partitions as half-open sector ranges and answers by testing them one after
 * another. Add stores them in the scanned device's sectors; the two overrides are asked in finer
 * units, so one divides the question by scale_ and the other multiplies the ranges.
 */
#include "engine/search/OutsideChosenPartitions.h"

#include <algorithm>
#include <cstdint>

#include "engine/search/CSearchedPartitionInfo.h"

void OutsideChosenPartitions::Add(const CSearchedPartitionInfo& partition) {
    std::int64_t end = 0;
    // A partition that tells no end is taken to run to the largest sector number.
    if (!partition.GetEndSector(&end)) end = INT64_MAX;
    extents_.emplace_back(partition.GetStartSector(), end);
}

bool OutsideChosenPartitions::Contains(std::int64_t sector) const {
    for (const auto& [first, end] : extents_)
        if (sector >= first && sector < end) return true;
    return false;
}

int OutsideChosenPartitions::IsClusterUsed(std::uint64_t sector) {
    return Contains(static_cast<std::int64_t>(sector / static_cast<std::uint64_t>(scale_))) ? 1 : 0;
}

std::uint64_t OutsideChosenPartitions::FirstUsedSector(std::uint64_t first, std::uint64_t end) {
    const auto scale = static_cast<std::uint64_t>(scale_);
    std::uint64_t found = end;
    for (const auto& [start, stop] : extents_) {
        if (start < 0 || stop <= start) continue;
        const auto a = static_cast<std::uint64_t>(start), b = static_cast<std::uint64_t>(stop);
        // The partition in the asked units: [a * scale, b * scale), without overflow.
        const std::uint64_t from = a > UINT64_MAX / scale ? UINT64_MAX : a * scale;
        const std::uint64_t to = b > UINT64_MAX / scale ? UINT64_MAX : b * scale;
        if (to <= first || from >= end) continue;
        // With a scale of 8, partition [10, 20) becomes [80, 160): asked about [100, 200) this
        // gives 100, asked about [0, 80) it leaves the end, 80.
        found = std::min(found, std::max(from, first));
    }
    return found;
}
