// Which files of one volume may not hold their own bytes, once a search has
// found every file of the volume, decided only on what no clock sets:
// - a deleted file's cluster is held by others when the volume's allocation
//   map gives it to a file, when a present file's extents cover it, or when
//   a deleted file that the file system recorded as changed later (NTFS: a
//   higher log sequence number in its record) claims it as well;
// - a cluster two deleted files claim with nothing recorded to order them is
//   shared: both are marked, as are present files whose extents cross;
//   Where the claimants start in such a cluster, the bytes there may decide:
//   a file whose first cluster opens with a known format other than the one
//   its name promises does not hold its start, and its shared clusters are
//   held by the others; a claimant that starts in the same cluster, which
//   opens as its own name promises, holds the clusters it shares with such
//   files alone (the allocation map is still asked of them);
// - without an allocation map that reads, deleted files are marked as not
//   checked against it.
// Two names of one file (the same first cluster, size and creation time: a
// move, a rename, an entry set found twice) are one file and mark nothing.
// Times never decide: clocks are set back and copies keep old times. A file
// marked is still listed and written, with the reasons in its ClusterDoubt
// and the damaged state bit, so it is never taken as recovered whole.
#pragma once

#include "engine/IFileProperties.h"
#include "engine/search/ClusterIntervals.h"
#include "engine/search/ScanContext.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class CFileNode;

class HeldClusterCheck {
public:
    // Clusters from `first` on, `count` of them, that the volume's allocation
    // map calls in use; nothing when the map cannot tell about some of them
    // (its piece of the map did not read, or lies outside the volume).
    using AllocationCount = std::function<std::optional<std::int64_t>(std::int64_t first, std::int64_t count)>;

    // What the check may read of the first clusters of deleted files whose
    // claims nothing recorded orders.
    struct StartBytes {
        // Reads the first bytes of a cluster (numbered as the extents are)
        // into `out`; false when any of them did not read.
        std::function<bool(std::int64_t cluster, std::vector<std::uint8_t>& out)> read;
        // The type a name promises and the test of the bytes.
        CarvingServices carving;
    };

    // What a Mark did.
    struct Result {
        std::size_t marked = 0;     // files marked damaged
        std::size_t unchecked = 0;  // deleted files not checked against the allocation map
    };

    // `clusterBytes`: the volume's cluster size, which cuts a deleted file's
    // extents at its size; 0 when not known (whole extents are checked).
    explicit HeldClusterCheck(std::int64_t clusterBytes) : clusterBytes_(clusterBytes) {}

    // A file of the volume, present or deleted (folders too: their clusters
    // are not free for others); a reference is kept until Mark. Its extents
    // are read when Mark runs, in the volume's cluster numbering.
    void Add(IFileProperties* properties);
    // Every file and folder below `root` (a rebuilt partition's tree).
    void AddTree(const CFileNode& root);
    // Lets Mark read the first cluster of each deleted file that another
    // deleted file's claim on that cluster leaves in doubt; without it the
    // bytes decide nothing.
    void ReadStarts(StartBytes starts) { starts_ = std::move(starts); }

    // Marks the files whose clusters are in doubt (damaged state bit and
    // SetClusterDoubt). `allocated` is empty when the volume's map is not
    // known: its deleted files are then all unchecked. The files are let go.
    Result Mark(const AllocationCount& allocated);

private:
    using Interval = ClusterIntervals::Interval;

    // The clusters a file's extents take, cut at `bytes` when the cluster
    // size is known and bytes >= 0; sorted and joined. `first` (when given)
    // gets the cluster its data starts in, in the runs' order (-1: none).
    std::vector<Interval> ClustersOf(IFileProperties& p, std::int64_t bytes, std::int64_t* first = nullptr) const;

    std::int64_t clusterBytes_;
    StartBytes starts_;
    std::vector<FilePropertiesRef> files_;
};
