#include "engine/search/OutsideChosenPartitions.h"

#include <cstdint>

#include "engine/search/CSearchedPartitionInfo.h"

void OutsideChosenPartitions::Add(const CSearchedPartitionInfo& partition) {
    std::int64_t end = 0;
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
