#include "engine/search/CClusterUseBitMap.h"

#include <algorithm>

std::uint64_t IIsClusterUsed::FirstUsedSector(std::uint64_t first, std::uint64_t end) {
    for (std::uint64_t sector = first; sector < end; ++sector)
        if (IsClusterUsed(sector)) return sector;
    return end;
}

int CClusterUseBitMap::IsClusterUsed(std::uint64_t sector) {
    if (info_.clusterCount == 0) return 0;
    if (sector < info_.clusterBase) return 1;
    // A description without a cluster size or bits cannot say a cluster is
    // free: answer "used" so that nothing is placed there.
    if (info_.sectorsPerCluster == 0 || !info_.bits) return 1;
    const std::uint64_t cluster = (sector - info_.clusterBase) / info_.sectorsPerCluster;
    if (cluster >= info_.clusterCount || cluster >= info_.bits->size()) return 1;
    return (*info_.bits)[cluster] ? 1 : 0;
}

std::uint64_t CClusterUseBitMap::FirstUsedSector(std::uint64_t first, std::uint64_t end) {
    if (first >= end || info_.clusterCount == 0) return end;
    if (first < info_.clusterBase || info_.sectorsPerCluster == 0 || !info_.bits) return first;
    if (!runsFound_) {
        runsFound_ = true;
        clusterLimit_ = std::min<std::uint64_t>(info_.clusterCount, info_.bits->size());
        for (std::uint64_t c = 0; c < clusterLimit_; ++c)
            if ((*info_.bits)[c] && (c == 0 || !(*info_.bits)[c - 1])) usedRunStarts_.push_back(c);
    }
    const std::uint64_t spc = info_.sectorsPerCluster;
    const std::uint64_t cluster = (first - info_.clusterBase) / spc;
    if (cluster >= clusterLimit_ || (*info_.bits)[cluster]) return first;
    // The next used cluster after a free one starts a run (or the limit).
    const auto next = std::upper_bound(usedRunStarts_.begin(), usedRunStarts_.end(), cluster);
    const std::uint64_t used = next == usedRunStarts_.end() ? clusterLimit_ : *next;
    // In sectors, without passing `end` (no product past it overflows).
    if ((end - info_.clusterBase) / spc < used) return end;
    return std::min(end, info_.clusterBase + used * spc);
}
