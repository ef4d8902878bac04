// The cluster-use test of the disk's own carved-file tree after a deep scan
// that rebuilt partitions: a sector inside a chosen partition counts as used
// (that partition's tree places the carved files there), every other sector
// (unpartitioned space, partitions of kinds not read, partitions not chosen)
// as free, so that no carved file is left out of every tree.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/search/CClusterUseBitMap.h"

class CSearchedPartitionInfo;

class OutsideChosenPartitions final : public IIsClusterUsed {
public:
    // `scale`: the carved-file tree asks in units of the device's inner
    // sectors; the partitions are in the scanned device's sectors.
    explicit OutsideChosenPartitions(std::int64_t scale = 1) : scale_(scale > 0 ? scale : 1) {}

    void Add(const CSearchedPartitionInfo& partition);
    // Whether a sector of the scanned device lies in a chosen partition.
    bool Contains(std::int64_t sector) const;
    int IsClusterUsed(std::uint64_t sector) override;
    // Where the first chosen partition inside [first, end) starts.
    std::uint64_t FirstUsedSector(std::uint64_t first, std::uint64_t end) override;

private:
    std::int64_t scale_;
    std::vector<std::pair<std::int64_t, std::int64_t>> extents_;  // [first, end)
};
