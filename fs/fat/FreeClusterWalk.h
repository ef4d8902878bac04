// The bound of the walks that read a deleted FAT or exFAT file over the free
// clusters from its start: how many clusters held by other files they pass
// before they end. A file whose free clusters lie farther apart was
// overwritten, and the walks stay short on large, full volumes.
#pragma once

#include <algorithm>
#include <cstdint>

inline constexpr std::uint64_t kSkippableClustersAtLeast = 65536;

// Four times the clusters of a file of `bytes`, at least kSkippableClustersAtLeast.
inline std::uint64_t SkippableClusters(std::uint64_t bytes, std::uint64_t clusterBytes) {
    const std::uint64_t needed = clusterBytes != 0 ? bytes / clusterBytes + 1 : 0;
    return std::max(needed > UINT64_MAX / 4 ? UINT64_MAX : needed * 4, kSkippableClustersAtLeast);
}
