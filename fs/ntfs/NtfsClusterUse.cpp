#include "fs/ntfs/NtfsClusterUse.h"

#include "engine/IDataRunList.h"
#include "engine/IFileProperties.h"
#include "fs/ntfs/NtfsFileProperties.h"

#include <algorithm>
#include <deque>
#include <memory>

namespace {

class ClusterMarker {
public:
    ClusterMarker(std::vector<bool>& bits, const NtfsClusterGeometry& g) : bits_(bits), g_(g) {}

    void MarkSector(std::int64_t sector) {
        if (sector < g_.clusterBase) return;
        const std::int64_t cluster = (sector - g_.clusterBase) / g_.sectorsPerCluster;
        Mark(cluster);
        if (g_.sectorsPerCluster == 1) Mark(cluster + 1);  // a record spans two sectors
    }
    // The clusters the file's size covers, run after run (a sparse run counts
    // but marks nothing), each run clipped to the map: a damaged record's run
    // length can be anything up to 2^63, so no run is walked cluster by cluster.
    void MarkRuns(const IDataRunList& runs, std::int64_t fileSize) {
        const std::int64_t clusterBytes = std::int64_t{g_.sectorsPerCluster} * 512;
        if (fileSize <= 0 || clusterBytes <= 0) return;
        std::int64_t left = (fileSize - 1) / clusterBytes + 1;
        for (const DataRun& run : runs.Runs()) {
            if (left <= 0) return;
            const std::int64_t take = std::min(std::max<std::int64_t>(run.length, 0), left);
            if (run.start >= 0) MarkRange(run.start, take);
            left -= take;
        }
    }

private:
    // Clusters [first, first + count) that lie inside the map.
    void MarkRange(std::int64_t first, std::int64_t count) {
        const auto size = static_cast<std::int64_t>(bits_.size());
        if (first >= size || count <= 0) return;
        const std::int64_t end = first + std::min(count, size - first);
        std::fill(bits_.begin() + first, bits_.begin() + end, true);
    }
    void Mark(std::int64_t cluster) {
        if (cluster >= 0 && cluster < static_cast<std::int64_t>(bits_.size()))
            bits_[static_cast<std::size_t>(cluster)] = true;
    }

    std::vector<bool>& bits_;
    const NtfsClusterGeometry& g_;
};

}  // namespace

std::vector<bool> MapNtfsClustersInUse(const CFileNode& root, const NtfsClusterGeometry& g) {
    if (g.sectorsPerCluster <= 0 || g.clusterCount <= 0) return {};
    std::vector<bool> bits(static_cast<std::size_t>(g.clusterCount), false);
    ClusterMarker marker(bits, g);
    std::deque<const CFileNode*> queue{&root};
    while (!queue.empty()) {
        const CFileNode* node = queue.front();
        queue.pop_front();
        for (const CFileNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) queue.push_back(c);
        const IFileProperties* p = node->GetProperties();
        if (!p || node == &root) continue;
        if (const auto runs = p->CreateDataRunList()) {
            if (runs->IsResident()) marker.MarkSector(node->GetRecordSector());
            else marker.MarkRuns(*runs, p->GetFileSize());
        }
        if (dynamic_cast<const CNTFSFileProperties*>(p)) marker.MarkSector(node->GetRecordSector());
    }
    return bits;
}
