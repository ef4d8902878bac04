// The extents of the files a FAT walk finds, the clusters they occupy and the
// choice between two folders found for one cluster.
#include "fs/fat/FatDirectoryWalker.h"

#include "engine/IDataRunList.h"
#include "fs/fat/CDoubleFATTable.h"
#include "fs/fat/CFATFileProperties.h"

#include <algorithm>

namespace {
constexpr std::uint16_t kStateMadeUp = 0x8;
}  // namespace

bool FatDirectoryWalker::ClusterInside(std::uint64_t cluster, std::uint64_t length) const {
    const std::uint64_t spc = m_geometry.sectorsPerCluster;
    if (cluster > UINT64_MAX / spc - length) return false;
    return (cluster + length) * spc <= m_geometry.totalSectors;
}

void FatDirectoryWalker::MarkClusters(std::int64_t runStart, std::int64_t length) {
    if (runStart < 0 || length <= 0) return;
    const std::uint64_t size = m_clusterBitmap.size();
    const std::uint64_t first = static_cast<std::uint64_t>(runStart);
    if (first >= size) return;
    const std::uint64_t end = first + std::min(static_cast<std::uint64_t>(length), size - first);
    for (std::uint64_t i = first; i < end; ++i) m_clusterBitmap[i] = true;
}

std::unique_ptr<CFATDataRunList> FatDirectoryWalker::BuildDataRuns(std::uint32_t startCluster, std::int64_t size,
                                                                   bool contiguous) {
    const std::uint64_t spc = m_geometry.sectorsPerCluster;
    const std::int64_t clusterBytes = static_cast<std::int64_t>(spc * m_bytesPerSector);
    auto list = std::make_unique<CFATDataRunList>();

    if (contiguous && m_fat) {
        // A deleted file: its chain is gone, so the clusters from its start
        // on are taken as its own, passing over those marked bad.
        std::int64_t bytes = 0;
        for (std::uint64_t cur = startCluster; bytes < size; ++cur) {
            if (cur < 2 || (cur - 2) * spc >= m_geometry.totalSectors) break;
            if (FatEntry(static_cast<std::uint32_t>(cur)) == kFatEntryBad) continue;
            list->AddRun({static_cast<std::int64_t>(cur) - 2, 1});
            bytes += clusterBytes;
        }
        if (list->GetRunCount() == 0) return nullptr;
        return list;
    }

    DataRun run{startCluster <= 2 ? 0 : static_cast<std::int64_t>(startCluster) - 2, 1};
    std::uint32_t cur = startCluster;
    std::int64_t bytes = 0;
    // A chain never has more links than the partition has clusters.
    const std::uint64_t maxSteps = m_geometry.totalSectors / spc + 2;
    for (std::uint64_t step = 0;; ++step) {
        const std::uint32_t next = (contiguous || !m_fat) ? 0 : FatEntry(cur);
        if (next < 2 || next >= kEndOfChain || step >= maxSteps) {
            // The last run covers what is left of the size exactly.
            const std::int64_t rest = std::max<std::int64_t>(size - bytes, 0);
            run.length = rest / clusterBytes + (rest % clusterBytes ? 1 : 0);
            if (!ClusterInside(static_cast<std::uint64_t>(run.start), static_cast<std::uint64_t>(run.length)))
                return nullptr;
            list->AddRun(run);
            break;
        }
        if (std::uint64_t{next} == std::uint64_t{cur} + 1) {
            ++run.length;
        } else {
            if (!ClusterInside(static_cast<std::uint64_t>(run.start), static_cast<std::uint64_t>(run.length)))
                return nullptr;
            list->AddRun(run);
            bytes += run.length * clusterBytes;
            if (bytes >= size) break;
            run = {static_cast<std::int64_t>(next) - 2, 1};
        }
        cur = next;
    }
    for (const DataRun& r : list->Runs()) MarkClusters(r.start, r.length);
    return list;
}

int FatDirectoryWalker::PreferExisting(const CFATFileProperties& existing, const CFATFileProperties& added) {
    const std::uint16_t a = existing.GetState();
    const std::uint16_t b = added.GetState();
    if (a & kStateMadeUp) return (b & kStateMadeUp) ? 0 : -1;
    if (a & kStateDeleted) {
        if (b & kStateMadeUp) return 1;
        if (b & kStateDeleted) {
            const std::uint64_t ta = existing.GetTime2();
            const std::uint64_t tb = added.GetTime2();
            return ta < tb ? -1 : (ta > tb ? 1 : 0);
        }
        return -1;
    }
    return (b & (kStateMadeUp | kStateDeleted)) ? 1 : 0;
}
