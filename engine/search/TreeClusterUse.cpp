/*
 * Sets the bits of the caller's cluster map that a tree's file extents cover. The walk takes nodes
 * from a queue, passes each non-resident run list to the marker, then lends the marker to the
 * caller's hook. Bits are only set, so marks from several calls add up, and the map must have its
 * full size beforehand.
 */
#include "engine/search/TreeClusterUse.h"

#include "engine/CFileNode.h"
#include "engine/IDataRunList.h"
#include "engine/IFileProperties.h"

#include <deque>

void TreeClusterMarker::Mark(std::int64_t cluster) {
    if (cluster >= 0 && cluster < static_cast<std::int64_t>(bits_.size())) bits_[static_cast<std::size_t>(cluster)] = true;
}

void TreeClusterMarker::MarkSectors(std::int64_t sector, std::int64_t sectors) {
    if (g_.sectorsPerCluster <= 0 || sectors <= 0) return;
    // A sector before the cluster area (or none known, -1) marks nothing.
    if (sector < g_.clusterBase) return;
    // With base 100 and 8 sectors per cluster, 2 sectors from 107 end at 108 and mark clusters 0
    // and 1.
    const std::int64_t last = sector + sectors - 1;
    const std::int64_t first = (sector - g_.clusterBase) / g_.sectorsPerCluster;
    for (std::int64_t c = first; c <= (last - g_.clusterBase) / g_.sectorsPerCluster; ++c) Mark(c);
}

void TreeClusterMarker::MarkRuns(const IDataRunList& runs, std::int64_t fileSize) {
    if (g_.sectorsPerCluster <= 0 || g_.bytesPerSector <= 0) return;
    const std::int64_t clusterBytes = std::int64_t{g_.sectorsPerCluster} * g_.bytesPerSector;
    const std::int64_t mapped = static_cast<std::int64_t>(bits_.size());
    std::int64_t bytes = 0;
    for (const DataRun& run : runs.Runs()) {
        if (run.length <= 0) continue;
        // Only the part of the run that the size still covers (a damaged
        // record's size can be anything, so no sum may pass 2^63).
        const std::int64_t rest = fileSize - bytes;
        // Rounded up without adding to rest, which could overflow: 10000 bytes in 4096-byte
        // clusters leave 3.
        const std::int64_t left = rest / clusterBytes + (rest % clusterBytes != 0 ? 1 : 0);
        const std::int64_t clusters = run.length < left ? run.length : left;
        if (run.start >= 0 && run.start < mapped) {
            // Clamped by subtraction, as a damaged length added to the start could overflow.
            const std::int64_t end = run.start + (clusters < mapped - run.start ? clusters : mapped - run.start);
            for (std::int64_t c = run.start; c < end; ++c) bits_[static_cast<std::size_t>(c)] = true;
        }
        if (clusters >= left) return;
        // Reached only with clusters below left, so bytes stays below fileSize.
        bytes += clusters * clusterBytes;
    }
}

void MarkTreeClustersInUse(const CFileNode& root, const TreeClusterGeometry& geometry, std::vector<bool>& bits,
                           const TreeClusterHook& hook) {
    if (geometry.sectorsPerCluster <= 0 || bits.empty()) return;
    TreeClusterMarker marker(bits, geometry);
    std::deque<const CFileNode*> queue{&root};
    while (!queue.empty()) {
        const CFileNode* node = queue.front();
        queue.pop_front();
        // Queued before the node's own tests, so descendants of a node without properties are
        // still visited.
        for (const CFileNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) queue.push_back(c);
        const IFileProperties* p = node->GetProperties();
        if (!p || node == &root) continue;
        const auto runs = p->CreateDataRunList();
        if (runs && !runs->IsResident()) marker.MarkRuns(*runs, p->GetFileSize());
        if (hook) hook(*node, runs.get(), marker);
    }
}
