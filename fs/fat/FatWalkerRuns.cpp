// The extents of the files a FAT walk finds, the clusters they occupy and the
// choice between two folders found for one cluster.
#include "fs/fat/FatDirectoryWalker.h"

#include "engine/IDataRunList.h"
#include "engine/search/ClusterStartReader.h"
#include "engine/search/HeldClusterCheck.h"
#include "fs/fat/CDoubleFATTable.h"
#include "fs/fat/CFATFileProperties.h"
#include "fs/fat/FileStartBound.h"
#include "fs/fat/FreeClusterWalk.h"
#include "fs/fat/IRealFATTable.h"

#include <algorithm>

std::uint64_t FatDirectoryWalker::DataClusterCount() const {
    const std::uint64_t end = m_geometry.startSector + m_geometry.totalSectors;
    if (end <= m_geometry.clusterBase || m_geometry.sectorsPerCluster == 0) return 0;
    return (end - m_geometry.clusterBase) / m_geometry.sectorsPerCluster;
}

bool FatDirectoryWalker::IsDataCluster(std::uint64_t cluster) const {
    return cluster >= 2 && cluster - 2 < DataClusterCount();
}

bool FatDirectoryWalker::IsClusterInUse(std::uint32_t cluster) const { return m_fat && FatEntry(cluster) != 0; }

bool FatDirectoryWalker::IsClusterUnread(std::uint32_t cluster) const { return m_fat && m_fat->IsEntryUnread(cluster); }

HeldClusterCheck::Result FatDirectoryWalker::MarkHeldClusters(HeldClusterCheck& held) const {
    HeldClusterCheck::AllocationCount allocated;
    // Run starts count from cluster 2; a cluster past the data area is no
    // file's to give, and one whose entry did not read in any copy may be
    // another file's: both count as held.
    if (m_fat)
        allocated = [this](std::int64_t first, std::int64_t count) -> std::optional<std::int64_t> {
            std::int64_t inUse = 0;
            for (std::int64_t c = first; c < first + count; ++c) {
                const auto cluster = static_cast<std::uint32_t>(c + 2);
                inUse += !IsDataCluster(static_cast<std::uint64_t>(c) + 2) || IsClusterUnread(cluster) ||
                         IsClusterInUse(cluster);
            }
            return inUse;
        };
    // The first cluster of a file whose start others claim too, read
    // strictly: one that does not read tells nothing.
    if (m_device)
        held.ReadStarts(ClusterStartReader(*m_device, static_cast<std::int64_t>(m_geometry.clusterBase),
                                           m_geometry.sectorsPerCluster,
                                           static_cast<std::int64_t>(DataClusterCount()), Context().carving,
                                           Context().stop));
    return held.Mark(allocated);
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
                                                                   bool contiguous, bool* shortOfSize, bool* guessed,
                                                                   bool* firstHeld) {
    const std::uint64_t spc = m_geometry.sectorsPerCluster;
    const std::int64_t clusterBytes = static_cast<std::int64_t>(spc * m_bytesPerSector);
    const std::uint64_t dataClusters = DataClusterCount();
    auto list = std::make_unique<CFATDataRunList>();
    if (firstHeld) *firstHeld = false;
    bool cut = false;
    bool placeGuessed = false;
    const auto answer = [&]() -> std::unique_ptr<CFATDataRunList> {
        if (shortOfSize) *shortOfSize = cut;
        if (guessed) *guessed = placeGuessed && list->GetRunCount() > 0;
        if (list->GetRunCount() == 0) return nullptr;
        return std::move(list);
    };

    // A present file whose start the FAT calls free (a FAT written anew over
    // an older volume) has no chain to follow: it is read as a deleted one.
    const bool noChain = HasNoChain(startCluster, size, contiguous);
    if ((contiguous && m_fat) || noChain) {
        // A deleted file: its chain is gone. Its data went into free clusters
        // from its start on, so the clusters the FAT holds for other files
        // (or marks bad) are passed over. A cluster whose entry did not read
        // may hold another file: a file that takes one is damaged.
        if (!IsDataCluster(startCluster) || size <= 0) return answer();
        std::int64_t bytes = 0;
        bool unknown = false;
        placeGuessed = size > clusterBytes;
        if (IsClusterInUse(startCluster)) {
            // Its start is in use now: it was overwritten after the file was
            // deleted, so the clusters held now do not tell where the file
            // went around others. It is read as one run of its size from the
            // cluster its entry names, whatever those clusters hold now (the
            // held-cluster check says which are others'); when none of them
            // is free, nothing of it is left.
            if (firstHeld) *firstHeld = true;
            const std::uint64_t wanted = static_cast<std::uint64_t>(size / clusterBytes + (size % clusterBytes ? 1 : 0));
            const std::uint64_t length = std::min(wanted, dataClusters - (startCluster - 2));
            bool anyFree = false;
            for (std::uint64_t cur = startCluster; cur < startCluster + length; ++cur) {
                anyFree = anyFree || !IsClusterInUse(static_cast<std::uint32_t>(cur));
                unknown = unknown || IsClusterUnread(static_cast<std::uint32_t>(cur));
            }
            if (anyFree) {
                list->AddRun({static_cast<std::int64_t>(startCluster) - 2, static_cast<std::int64_t>(length)});
                bytes = static_cast<std::int64_t>(length) * clusterBytes;
            }
        } else {
            const std::uint64_t skippable =
                SkippableClusters(static_cast<std::uint64_t>(size), static_cast<std::uint64_t>(clusterBytes));
            std::uint64_t skipped = 0;
            for (std::uint64_t cur = startCluster; bytes < size && cur - 2 < dataClusters; ++cur) {
                if (IsClusterInUse(static_cast<std::uint32_t>(cur))) {
                    if (++skipped > skippable) break;
                    continue;
                }
                list->AddRun({static_cast<std::int64_t>(cur) - 2, 1});
                bytes += clusterBytes;
                unknown = unknown || IsClusterUnread(static_cast<std::uint32_t>(cur));
            }
        }
        cut = bytes < size || unknown;
        if (noChain)
            for (const DataRun& r : list->Runs()) MarkClusters(r.start, r.length);
        return answer();
    }

    DataRun run{startCluster <= 2 ? 0 : static_cast<std::int64_t>(startCluster) - 2, 1};
    if (static_cast<std::uint64_t>(run.start) >= dataClusters) return answer();
    std::uint32_t cur = startCluster;
    std::int64_t bytes = 0;
    // A chain never has more links than the partition has clusters.
    const std::uint64_t maxSteps = dataClusters + 2;
    for (std::uint64_t step = 0;; ++step) {
        const std::uint32_t next = (contiguous || !m_fat) ? 0 : FatEntry(cur);
        if (next < 2 || next >= kEndOfChain || step >= maxSteps || !IsDataCluster(next)) {
            const std::int64_t rest = std::max<std::int64_t>(size - bytes, 0);
            const std::int64_t wanted = rest / clusterBytes + (rest % clusterBytes ? 1 : 0);
            // Without a FAT the file is taken as one run of its size; a chain
            // that ends early gives only its own clusters.
            run.length = m_fat ? std::min(run.length, wanted) : wanted;
            placeGuessed = placeGuessed || (!m_fat && wanted > 1);
            cut = wanted > run.length;
            const std::int64_t room = static_cast<std::int64_t>(dataClusters) - run.start;
            if (run.length > room) {
                run.length = room;
                cut = true;
            }
            list->AddRun(run);
            break;
        }
        if (std::uint64_t{next} == std::uint64_t{cur} + 1) {
            ++run.length;
        } else {
            list->AddRun(run);
            bytes += run.length * clusterBytes;
            if (bytes >= size) break;
            run = {static_cast<std::int64_t>(next) - 2, 1};
        }
        cur = next;
    }
    for (const DataRun& r : list->Runs()) MarkClusters(r.start, r.length);
    return answer();
}

bool FatDirectoryWalker::HasNoChain(std::uint32_t startCluster, std::int64_t size, bool contiguous) const {
    return m_fat && !contiguous && size > 0 && IsDataCluster(startCluster) && FatEntry(startCluster) == 0;
}

bool FatDirectoryWalker::AssignDataRuns(CFATFileProperties& p, std::uint32_t startCluster, bool contiguous) {
    p.FreePackedRuns();
    m_unplaced.erase(&p);
    std::uint16_t state = static_cast<std::uint16_t>(p.GetState() & ~kStateDamaged);
    // A file is never larger than its volume's data area.
    const std::int64_t clusterBytes = static_cast<std::int64_t>(m_geometry.sectorsPerCluster) * m_bytesPerSector;
    const std::uint64_t dataClusters = DataClusterCount();
    bool pastVolume = false;
    if (clusterBytes > 0 && dataClusters <= static_cast<std::uint64_t>(INT64_MAX / clusterBytes) &&
        p.GetFileSize() > static_cast<std::int64_t>(dataClusters) * clusterBytes) {
        p.SetFileSize(static_cast<std::int64_t>(dataClusters) * clusterBytes);
        state |= kStateDamaged;
        pastVolume = true;
    }
    // Without a chain to follow, such a size would read the whole free space:
    // the extents are cut where the next file starts once the walk knows
    // every start (BoundUnplacedFiles).
    if (pastVolume && (contiguous || !m_fat || HasNoChain(startCluster, p.GetFileSize(), contiguous)))
        m_unplaced[&p] = {platform::RefPtr<CFATFileProperties>::Share(&p), startCluster};
    bool shortOfSize = false, guessed = false, firstHeld = false;
    auto runs = BuildDataRuns(startCluster, p.GetFileSize(), contiguous, &shortOfSize, &guessed, &firstHeld);
    if (shortOfSize) state |= kStateDamaged;
    p.SetState(state);
    ClusterDoubt doubt = p.GetClusterDoubt();
    doubt.guessed = guessed;
    // Kept for a file left without runs; the held-cluster check weighs the
    // runs of the others.
    doubt.firstHeld = firstHeld;
    p.SetClusterDoubt(doubt);
    if (!runs) return shortOfSize;
    p.SetDataRuns(std::move(runs));
    return true;
}

void FatDirectoryWalker::BoundUnplacedFiles() {
    const std::uint64_t clusterBytes = std::uint64_t{m_geometry.sectorsPerCluster} * m_bytesPerSector;
    for (auto& [key, file] : m_unplaced)
        BoundAtNextStart(*file.properties, m_starts.NextAbove(file.startCluster), clusterBytes);
    m_unplaced.clear();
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
