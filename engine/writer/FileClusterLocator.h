// Where a found file's clusters lie on the device: the cluster-base sector
// and the sectors per cluster of its partition.
#pragma once

#include <cstdint>

class CFileNode;
class IRecoveryController;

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

// The recovery's own answer: the controller of the scan that found the node
// when it can tell (it knows the partitions it rebuilt), else the node's
// file-system root. The controller may be null; it owns the found nodes, so
// it lives at least as long as anyone may write one of them.
class ScanClusterLocator : public IFileClusterLocator {
public:
    explicit ScanClusterLocator(IRecoveryController* controller) : controller_(controller) {}
    bool Locate(CFileNode* node, ClusterGeometry& out) override;

private:
    IRecoveryController* controller_;
};

// Without a controller: the node's file-system root answers.
IFileClusterLocator& DefaultFileClusterLocator();

}  // namespace writer
