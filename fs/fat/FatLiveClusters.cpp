#include "fs/fat/FatLiveClusters.h"

#include "engine/IDataRunList.h"

#include <vector>

void FatLiveClusters::AddRuns(const IDataRunList& runs) {
    for (const DataRun& run : runs.Runs()) {
        // Sparse runs hold no cluster; starts the numbering cannot hold are
        // no cluster of the volume.
        if (run.IsSparse() || run.length <= 0 || run.start < 0 || run.start > INT64_MAX - 2 - run.length) continue;
        m_clusters.Insert(run.start + 2, run.start + 2 + run.length);
    }
}

void FatLiveClusters::AddCluster(std::uint32_t cluster) {
    if (cluster >= 2) m_clusters.Insert(cluster, std::int64_t{cluster} + 1);
}

bool FatLiveClusters::Holds(std::uint32_t cluster) const {
    std::vector<ClusterIntervals::Interval> found;
    m_clusters.Intersect(cluster, std::int64_t{cluster} + 1, found);
    return !found.empty();
}
