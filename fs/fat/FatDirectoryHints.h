// The directory sectors a FAT deep scan saw anywhere on the device, kept by
// sector: where each one lies and, for the first sector of a folder, the
// clusters its "." and ".." entries name. The partition walks read folders
// from these records.
#pragma once

#include <cstdint>
#include <set>

struct FatDirectorySectorRecord {
    static constexpr std::uint32_t kNoCluster = 0xFFFFFFFF;

    std::int64_t sector = 0;
    std::uint32_t dotCluster = kNoCluster;     // kNoCluster unless the sector starts with "." and ".."
    std::uint32_t dotDotCluster = kNoCluster;

    bool HasDotEntries() const { return dotCluster != kNoCluster; }
    bool operator<(const FatDirectorySectorRecord& o) const { return sector < o.sector; }
};

// One record per sector, in sector order.
using FatDirectoryClusterMap = std::set<FatDirectorySectorRecord>;
