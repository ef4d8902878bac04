// One run of consecutive directory sectors that the exFAT deep search found
// anywhere on a disk: the entry sets it holds, what they say about the
// cluster size of their volume, and the links to the other part of a
// directory cluster whose entry set was cut in two.
#pragma once

#include "fs/fat/ExFatEntrySet.h"

#include <array>
#include <cstdint>
#include <vector>

struct ExFatDirFragment {
    enum Flags : std::uint32_t {
        kHasLabel = 0x1,
        kHasBitmap = 0x2,
        kHasUpcase = 0x4,
        // A root directory holds the bitmap and up-case entries; its label
        // entry is optional (volumes made without a label have none).
        kRootFlags = kHasBitmap | kHasUpcase,
        kStartsInsideSet = 0x8,     // the first sector begins inside a set whose head lies elsewhere
        kContinuesInSplit = 0x10,   // a set continues in a fragment elsewhere
        kClaimed = 0x20,            // claimed by a partition candidate
    };
    static constexpr std::uint32_t kNoLowestCluster = 0xFFFFFFF6;
    static constexpr std::uint32_t kMaxClusterBytes = 0x2000000;

    std::vector<ExFatEntrySet> liveSets;     // ordered by first cluster (ties in arrival order)
    std::vector<ExFatEntrySet> deletedSets;  // arrival order
    std::vector<std::uint32_t> liveFolderClusters;
    std::uint32_t lowestFirstCluster = kNoLowestCluster;
    std::uint32_t highestFirstCluster = 0;
    // In bytes until ComputeClusterBounds, then in sectors.
    std::uint32_t clusterLowerBound = 512;
    std::uint32_t clusterUpperBound = kMaxClusterBytes;
    std::int64_t firstSector = -1;
    std::uint32_t span = 0;
    std::uint32_t flags = 0;
    std::uint32_t lowestUsableCluster = 2;  // above the bitmap and the up-case table
    std::uint32_t bitmapClusters = 0;       // bitmap DataLength x 8
    std::uint32_t upcaseCluster = 0;
    std::uint64_t upcaseLength = 0;
    std::array<char16_t, 16> label{};
    ExFatDirFragment* successor = nullptr;
    ExFatDirFragment* predecessor = nullptr;

    bool HasSets() const { return !liveSets.empty() || !deletedSets.empty(); }
    bool HasLiveFolders() const { return !liveFolderClusters.empty(); }
    bool IsRoot() const { return (flags & kRootFlags) == kRootFlags; }
    std::int64_t LastSector() const { return firstSector + (span ? span : 1) - 1; }

    // Files a finished set: live sets in cluster order, deleted ones behind.
    void FinishSet(const ExFatEntrySet& set);
    void SetBitmap(std::uint32_t firstCluster, std::uint64_t dataLength);
    void SetUpcase(std::uint32_t firstCluster, std::uint64_t dataLength);
    void SetLabel(const char16_t* units, std::size_t count);
    // Back to a fragment of nothing, as one made anew, keeping the vectors'
    // storage: most sectors of a disk hold no entries, and each of them
    // clears the fragment under way.
    void Clear();
    // The sector holds entries of this fragment.
    void SetPosition(std::int64_t sector);
    // Closes the fragment: the cluster-size bounds narrowed by the runs of
    // contiguous files, and turned from bytes into sectors.
    void ComputeClusterBounds(std::uint32_t sectorShift);
    // Whether a cluster of `spc` sectors is ruled out for this fragment.
    bool IsSizeOutOfBounds(std::uint64_t spc) const;
    // The cluster this fragment's first sector lies in, under a geometry.
    std::uint64_t OwnCluster(std::int64_t heapSector, std::uint64_t spc) const {
        return static_cast<std::uint64_t>(firstSector - heapSector) / spc + 2;
    }
    // Narrows both fragments' bounds to their intersection.
    static void LinkBounds(ExFatDirFragment& a, ExFatDirFragment& b);
};

// Every fragment of the list claims the clusters of its live sets: first
// clusters, and every cluster a contiguous file covers; false when a cluster
// is claimed twice or a covered cluster leaves the valid cluster numbers.
bool CheckClusterClaims(const std::vector<ExFatDirFragment*>& fragments, std::uint64_t clusterBytes);
