// Whether a device sector lies in a used cluster of a partition: the deep
// searches give one to the carved-file tree so that carved files starting in
// used clusters are skipped, and those running into them end before them.
#pragma once

#include <cstdint>
#include <vector>

class IIsClusterUsed {
public:
    // 1 when the sector lies in a used cluster (or outside the clusters).
    virtual int IsClusterUsed(std::uint64_t sector) = 0;
    // The first sector of [first, end) that IsClusterUsed calls used; `end`
    // when there is none. This one asks sector by sector.
    virtual std::uint64_t FirstUsedSector(std::uint64_t first, std::uint64_t end);

protected:
    ~IIsClusterUsed() = default;  // never deleted through the interface
};

// The description of a cluster bitmap (bit n set: cluster n in use).
struct ClusterBitmapInfo {
    const std::vector<bool>* bits = nullptr;  // borrowed
    std::uint64_t clusterBase = 0;            // device sector of the bitmap's first cluster
    std::uint32_t sectorsPerCluster = 0;
    std::uint64_t clusterCount = 0;

    void Set(const std::vector<bool>* bitVector, std::uint64_t base, std::uint32_t spc, std::uint64_t count) {
        bits = bitVector;
        clusterBase = base;
        sectorsPerCluster = spc;
        clusterCount = count;
    }
};

class CClusterUseBitMap final : public IIsClusterUsed {
public:
    explicit CClusterUseBitMap(const ClusterBitmapInfo& info) : info_(info) {}

    // 0 without clusters; 1 below the cluster base or past the last cluster
    // (and for clusters beyond the bits held or with no cluster size); else
    // the cluster's bit.
    int IsClusterUsed(std::uint64_t sector) override;
    // By the runs of used clusters, found once on the first call.
    std::uint64_t FirstUsedSector(std::uint64_t first, std::uint64_t end) override;

private:
    ClusterBitmapInfo info_;
    bool runsFound_ = false;
    std::vector<std::uint64_t> usedRunStarts_;  // clusters, ascending
    std::uint64_t clusterLimit_ = 0;            // clusters from here on count as used
};
