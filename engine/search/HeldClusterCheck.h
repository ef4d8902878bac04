// Which files of one volume may not hold their own bytes, once a search has
// found every file of the volume, decided only on what no clock sets:
// - a deleted file's cluster is held by others when the volume's allocation
//   map gives it to a file, when a present file's extents cover it, or when
//   a deleted file that the file system recorded as changed later (NTFS: a
//   higher log sequence number in its record) claims it as well;
// - a cluster two deleted files claim with nothing recorded to order them is
//   decided by the claimants' own bytes: the one whose bytes are verified
//   whole (kWhole; a walk of blocks, kStructureOnly, decides nothing) holds
//   it, when no other claimant's are, and the others do not. Of two whose
//   bytes both check, one whose bytes open with all of the other's ends
//   where the other does, not at its own size: it does not check. Both or
//   neither checking leaves it shared, and every claimant is marked.
//   Present files whose extents cross are marked too;
// - without an allocation map that reads, deleted files are marked as not
//   checked against it.
// A deleted file whose first cluster others hold says so (firstHeld). A
// shared claim leaves the file's place to its bytes (ClusterDoubt::guessed),
// with what they said when they were checked; so does being deleted at all
// (recordsOnly where nothing else made its place a guess): once no record
// claims its clusters, only its bytes can say they are still its own.
// Two names of one file (nothing tells them apart: the same first cluster,
// size, creation and modification times, and record where the file system
// keeps records) are one file and mark nothing; where no record joins them
// (FAT, exFAT), their deleted names' place is guessed: two files of one size
// written into one first cluster within a second look the same. Times
// never order files: clocks are set back and copies keep old times. A file
// marked is still listed and written, with the reasons in its ClusterDoubt
// and the damaged state bit, so it is never taken as recovered whole. A
// file's name never decides.
#pragma once

#include "engine/IFileProperties.h"
#include "engine/search/ClusterIntervals.h"
#include "engine/search/ScanContext.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class CFileNode;

class HeldClusterCheck {
public:
    // Clusters from `first` on, `count` of them, that the volume's allocation
    // map calls in use; nothing when the map cannot tell about some of them
    // (its piece of the map did not read, or lies outside the volume).
    using AllocationCount = std::function<std::optional<std::int64_t>(std::int64_t first, std::int64_t count)>;

    // What the check may read of deleted files whose claims nothing
    // recorded orders.
    struct StartBytes {
        // The check of a file's bytes.
        CarvingServices carving;
        // Reads bytes of the volume at an offset counted from cluster 0 of
        // the extents' numbering; false when any of them did not read.
        // Called from the check pool's threads, several at once, while the
        // thread that runs Mark waits for them.
        std::function<bool(std::int64_t offset, std::span<std::uint8_t> out)> readAt;
        // The scan's stop flag: once set, no more bytes are checked and a
        // check it cut short decides nothing.
        std::shared_ptr<const StopToken> stop;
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
    // Lets Mark read the bytes of the deleted files whose claims nothing
    // recorded orders; without it the bytes decide nothing.
    void ReadStarts(StartBytes starts) { starts_ = std::move(starts); }

    // Marks the files whose clusters are in doubt (damaged state bit and
    // SetClusterDoubt). The claimants' bytes are checked on the check pool
    // (CheckPool::Shared()), the answers taken in the files' order; the
    // caller waits for them and must hold no lock another reader needs. `allocated` is empty when the volume's map is not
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
