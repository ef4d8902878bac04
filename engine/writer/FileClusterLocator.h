// Where a found file's clusters lie on the device: the cluster-base sector
// and the sectors per cluster of its partition.
#pragma once

#include <cstdint>

class CFileNode;

namespace writer {

struct ClusterGeometry {
    std::int64_t clusterBase = 0;
    std::int32_t sectorsPerCluster = 1;
};

class IFileClusterLocator {
public:
    virtual ~IFileClusterLocator() = default;
    // True with the geometry of the node's partition.
    virtual bool Locate(CFileNode* node, ClusterGeometry& out) = 0;
};

// The recovery's own answer: the controller of the last scan when it can
// tell (it knows rebuilt partitions), else the node's file-system root.
IFileClusterLocator& DefaultFileClusterLocator();

}  // namespace writer
