// The clusters of one FAT or exFAT volume that its present files and folders
// hold, as a walk of its folders meets them. A cluster one of them holds is
// that one's: a deleted folder whose entry names it lost it, and what the
// cluster holds now (a present folder's entries, a present file's bytes,
// which may look like entries) is no folder of its own and none of the
// deleted folder's.
#pragma once

#include "engine/search/ClusterIntervals.h"

#include <cstdint>

class IDataRunList;

class FatLiveClusters {
public:
    // The clusters of runs counted from cluster 2, as FAT and exFAT lists
    // count them.
    void AddRuns(const IDataRunList& runs);
    void AddCluster(std::uint32_t cluster);
    bool Holds(std::uint32_t cluster) const;
    void Clear() { m_clusters = ClusterIntervals(); }

private:
    ClusterIntervals m_clusters;  // cluster numbers, not run starts
};
