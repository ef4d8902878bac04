// Which clusters of a rebuilt NTFS partition the files of its tree occupy, so
// that carved files found there are not shown twice: the data runs of every
// file (a resident file's record) and every record's own cluster.
#pragma once

#include "engine/CFileNode.h"

#include <cstdint>
#include <vector>

struct NtfsClusterGeometry {
    std::int64_t clusterBase = 0;
    std::int32_t sectorsPerCluster = 0;
    std::int64_t clusterCount = 0;
};

// One bit per cluster, set for clusters in use by the tree below `root`.
// Clusters outside the map are ignored.
std::vector<bool> MapNtfsClustersInUse(const CFileNode& root, const NtfsClusterGeometry& geometry);
