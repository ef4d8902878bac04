#include "engine/search/CClusterUseBitMap.h"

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
