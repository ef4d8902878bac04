// Which clusters of each deleted file of one volume now hold other data, once
// a search has found every file of the volume. A deleted file's cluster is
// held when the volume's allocation map gives it to a file, when a present
// file's extents cover it, or when a deleted file newer than it (by its
// times) claims it as well: a cluster written after a file was deleted holds
// the later file's bytes (of two with the same times, the one starting lower
// is taken as the later, and where they start alike both are marked). Such
// a file is still listed and written, but marked damaged with the count of
// held clusters, so it is never taken as recovered whole.
#pragma once

#include "engine/IFileProperties.h"
#include "engine/search/ClusterIntervals.h"

#include <cstdint>
#include <functional>
#include <vector>

class CFileNode;

class HeldClusterCheck {
public:
    // Clusters from `first` on, `count` of them, that the volume's allocation
    // map calls in use (a cluster the map cannot tell about counts as in use).
    using AllocationCount = std::function<std::int64_t(std::int64_t first, std::int64_t count)>;

    // `clusterBytes`: the volume's cluster size, which cuts a deleted file's
    // extents at its size; 0 when not known (whole extents are checked).
    explicit HeldClusterCheck(std::int64_t clusterBytes) : clusterBytes_(clusterBytes) {}

    // A file of the volume, present or deleted (folders too: their clusters
    // are not free for others); a reference is kept until Mark. Its extents
    // are read when Mark runs, in the volume's cluster numbering.
    void Add(IFileProperties* properties);
    // Every file and folder below `root` (a rebuilt partition's tree).
    void AddTree(const CFileNode& root);

    // Counts each deleted file's held clusters and marks those with any
    // (damaged state bit and SetHeldClusters). `allocated` may be empty when
    // the volume's map is not known: only the extents of the files found
    // count then. Answers the number of files marked; the files are let go.
    std::size_t Mark(const AllocationCount& allocated);

private:
    using Interval = ClusterIntervals::Interval;

    // The clusters a file's extents take, cut at `bytes` when the cluster
    // size is known and bytes >= 0; sorted and joined. `first` (when given)
    // gets the cluster its data starts in, in the runs' order (-1: none).
    std::vector<Interval> ClustersOf(IFileProperties& p, std::int64_t bytes, std::int64_t* first = nullptr) const;

    std::int64_t clusterBytes_;
    std::vector<FilePropertiesRef> files_;
};
