// Which clusters of a rebuilt partition the files of its tree occupy, so that
// the carved files found there are not shown a second time: the deep searches
// mark them in the map they give the carved-file tree as its cluster-use test,
// for every file of the tree, present or deleted, whatever the partition's
// own allocation table says (after a quick format it says "free" everywhere).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class CFileNode;
class IDataRunList;

struct TreeClusterGeometry {
    std::int64_t clusterBase = 0;  // device sector of the map's first cluster
    std::int32_t sectorsPerCluster = 0;
    std::int32_t bytesPerSector = 512;
};

// Sets bits of a cluster map (bit n: cluster n from the base); clusters
// outside the map are ignored.
class TreeClusterMarker {
public:
    TreeClusterMarker(std::vector<bool>& bits, const TreeClusterGeometry& geometry) : bits_(bits), g_(geometry) {}

    // The clusters that `sectors` sectors from `sector` on touch.
    void MarkSectors(std::int64_t sector, std::int64_t sectors);
    // A file's extents, cluster by cluster until its size is reached; a
    // sparse run (start -1) marks nothing but counts its bytes.
    void MarkRuns(const IDataRunList& runs, std::int64_t fileSize);

private:
    void Mark(std::int64_t cluster);

    std::vector<bool>& bits_;
    TreeClusterGeometry g_;
};

// Called for every node below the root that has properties, with its run
// list (null when it has none, resident ones included), after its non-resident
// runs were marked: what the file system adds (NTFS: the record's own sectors).
using TreeClusterHook = std::function<void(const CFileNode& node, const IDataRunList* runs, TreeClusterMarker& marker)>;

// Marks in `bits` the clusters of the non-resident data runs of every node
// below `root` (the root itself left out), breadth first.
void MarkTreeClustersInUse(const CFileNode& root, const TreeClusterGeometry& geometry, std::vector<bool>& bits,
                           const TreeClusterHook& hook = {});
