#include "fs/ntfs/NtfsClusterUse.h"

#include "engine/IDataRunList.h"
#include "engine/IFileProperties.h"
#include "fs/ntfs/NtfsFileProperties.h"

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
    void MarkRuns(const IDataRunList& runs, std::int64_t fileSize) {
        const std::int64_t clusterBytes = std::int64_t{g_.sectorsPerCluster} * 512;
        std::int64_t bytes = 0;
        for (const DataRun& run : runs.Runs()) {
            for (std::int64_t k = 0; k < run.length && bytes < fileSize; ++k, bytes += clusterBytes)
                if (run.start >= 0) Mark(run.start + k);
            if (bytes >= fileSize) return;
        }
    }

private:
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
