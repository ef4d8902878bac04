#include "fs/fat/CExFatQuickSearch.h"

#include "engine/CFileNode.h"
#include "engine/IDataRunList.h"
#include "engine/builder/IDirectoryTreeBuilder.h"
#include "engine/builder/MarkedHandOver.h"
#include "engine/scan/IProgress.h"
#include "fs/fat/CExFatDBR.h"
#include "fs/fat/CExFatFileProperties.h"
#include "fs/fat/ExFatDirEntryLayout.h"
#include "fs/fat/ExFatShift.h"
#include "platform/os/ByteReader.h"
#include "storage/IStorageDevice.h"

#include <algorithm>
#include <utility>

namespace {

constexpr std::uint32_t kLastDataCluster = 0xFFFFFFF5;
constexpr std::size_t kBootBufferBytes = 4096;

}  // namespace

std::unique_ptr<IQuickFileSystemSearchController> CreateExFatQuickSearch() { return std::make_unique<CExFatQuickSearch>(); }

CExFatQuickSearch::CExFatQuickSearch() { FillSearchedPartition(); }

void CExFatQuickSearch::FillSearchedPartition() {
    m_searched = std::make_unique<CSearchedPartitionInfo>(static_cast<std::int32_t>(m_partition.GetSectorSize()));
    m_searched->SetType(FsType::kExFat);
    m_searched->SetClusterBaseSector(static_cast<std::int64_t>(m_partition.GetClusterHeapSector()));
    m_searched->SetStartSector(static_cast<std::int64_t>(m_partition.GetStartSector()));
    m_searched->SetTotalSectors(static_cast<std::int64_t>(m_partition.GetVolumeLength()));
    m_searched->SetSectorsPerCluster(static_cast<std::int32_t>(m_partition.GetSectorsPerCluster()));
}

int CExFatQuickSearch::GetSearchedPartitions(std::vector<CSearchedPartitionInfo*>& partitions) {
    partitions.push_back(m_searched.get());
    return 1;
}

int CExFatQuickSearch::Search(IStorageDevice* device, IProgress* progress) {
    m_uncheckedFiles = 0;
    if (Init(device)) {
        m_held = HeldClusterCheck(m_partition.GetClusterSize());
        // The nodes reach the scan's builder once they are marked.
        MarkedHandOver handOver(m_builder);
        IDirectoryTreeBuilder* const builder = std::exchange(m_builder, &handOver);
        WalkTree(device, progress);
        HandOverUnplaced();
        m_held.ReadStarts(m_partition.StartReader(*device, m_context->carving, m_context->stop));
        m_uncheckedFiles = static_cast<std::int64_t>(m_held.Mark(m_partition.AllocationCount()).unchecked);
        m_builder = builder;
        handOver.HandOn();
    }
    return 0;
}

void CExFatQuickSearch::HandOverUnplaced() {
    for (UnplacedFile& file : m_unplaced) {
        if (auto* p = static_cast<CExFatFileProperties*>(file.node->GetProperties()))
            BoundAtNextStart(*p, m_starts.NextAbove(file.firstCluster), m_partition.GetClusterSize());
        int error = 0;
        m_builder->AddNode(std::move(file.node), TreeKind::kExFat, &error);
    }
    m_unplaced.clear();
}

bool CExFatQuickSearch::Init(IStorageDevice* device) {
    if (!device || !m_builder) return false;
    const std::uint32_t sectorSize = device->GetSectorSize();
    if (sectorSize == 0) return false;
    std::vector<std::uint8_t> boot(std::max<std::size_t>(kBootBufferBytes, sectorSize), 0);
    if (!device->ReadSectors(boot.data(), 0, 1)) return false;
    const CExFatDBR dbr(platform::Bytes(boot.data(), sectorSize));
    if (!dbr.IsValid(sectorSize)) return false;

    const std::uint32_t spc = dbr.GetSectorsPerCluster();
    m_reader.Configure(ShiftOf(sectorSize), ShiftOf(std::uint64_t{spc} * sectorSize),
                       static_cast<std::uint64_t>(device->GetSectorCount()));
    m_reader.SetClusterHeap(dbr.GetClusterHeapOffset());
    // The FAT may describe more clusters than the boot sector counts.
    const std::uint64_t fatEntries = std::uint64_t{dbr.GetFatLength()} * dbr.GetBytesPerSector() / 4;
    const auto clusterCount =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(std::max<std::uint64_t>(dbr.GetClusterCount(), fatEntries),
                                                            kLastDataCluster));
    if (!m_partition.SetGeometry(sectorSize, spc, clusterCount, dbr.GetRootDirectoryCluster(),
                                 dbr.GetClusterHeapOffset(), 0, 0))
        return false;
    FillSearchedPartition();
    m_partition.OpenFat(device, dbr.GetFatOffset(), dbr.GetFatLength());
    m_cluster.assign(m_partition.GetClusterSize(), 0);
    m_starts.Clear();
    m_unplaced.clear();
    m_starts.Note(m_partition.GetRootCluster());
    // The bitmap and the up-case table are files of the volume's own.
    m_partition.LoadAllocationBitmapOfRoot(device, [this](std::uint32_t first) { m_starts.Note(first); });
    return AddRoot() != 0;
}

int CExFatQuickSearch::AddRoot() {
    auto p = CreateExFatFileProperties();
    p->SetName("exFAT");
    p->SetAttributes(static_cast<std::uint16_t>(p->GetAttributes() | kAttrFolder));
    p->SetParentCluster(0xFFFFFFFF);
    auto root = std::make_unique<CFileSystemNode>();
    root->SetProperties(std::move(p));
    root->SetPartitionInfo(static_cast<std::int64_t>(m_partition.GetClusterHeapSector()),
                           static_cast<std::int32_t>(m_partition.GetSectorsPerCluster()));
    root->SetFileSystemType(FsType::kExFat);
    root->SetID(m_partition.ClusterToSector(m_partition.GetRootCluster()));
    return m_builder->AddRootNode(std::move(root)) ? 1 : 0;
}

void CExFatQuickSearch::WalkTree(IStorageDevice* device, IProgress* progress) {
    if (!progress) return;
    m_liveWalked = false;
    m_deletedFolders.clear();
    m_live.Clear();
    m_lostFolderId = -1;
    FolderQueue queue;
    QueuedFolder root;
    root.firstCluster = m_partition.GetRootCluster();
    root.bytes = std::uint64_t{m_partition.GetClusterSize()} * m_partition.GetClusterCount();
    root.walkFlag = 0;
    if (!ReadFolder(device, root, queue)) return;
    std::uint64_t done = 0;
    std::uint64_t best = 0;
    while (progress->GoOnAfterPause()) {
        if (queue.empty()) {
            // Every present folder is read: the deleted ones follow.
            if (m_liveWalked) break;
            m_liveWalked = true;
            for (const DeletedFolder& d : m_deletedFolders) AddSet(d.set, d.parentCluster, d.parentId, queue);
            m_deletedFolders.clear();
            continue;
        }
        const QueuedFolder folder = queue.front();
        queue.pop_front();
        if (!ReadFolder(device, folder, queue)) break;
        ++done;
        const std::uint64_t total = done + queue.size() + m_deletedFolders.size();
        const std::uint64_t percent = done * 100 / total;
        if (percent > best) {
            best = percent;
            ReportProgress(progress, kProgressRunning, static_cast<std::int64_t>(total), static_cast<std::int64_t>(done));
        }
    }
    ReportProgress(progress, kProgressRunning, 1, 1);
}

bool CExFatQuickSearch::HeldByLive(std::uint32_t cluster) const {
    // Not the allocation bitmap alone: one left stale by a deletion would
    // hide a deleted folder no present one took.
    return m_visited.count(cluster) != 0 || m_live.Holds(cluster);
}

void CExFatQuickSearch::AddSet(const ExFatEntrySet& set, std::uint32_t parentCluster, std::int64_t parentId,
                               FolderQueue& queue) {
    m_starts.Note(set.firstCluster);
    bool unplaced = false;
    FileNodePtr node = m_partition.MakeNode(set, &unplaced);
    auto* p = node ? static_cast<CExFatFileProperties*>(node->GetProperties()) : nullptr;
    if (!p) return;
    m_held.Add(p);
    p->SetParentCluster(parentCluster);
    node->SetID(m_partition.ClusterToSector(set.firstCluster));
    node->SetParentID(parentId);
    const bool folder = (set.attributes & kAttrFolder) != 0;
    // A length the volume cannot hold (a damaged set) places nothing.
    if (set.inUse && !folder && !(p->GetState() & kStateDamaged))
        if (const std::unique_ptr<IDataRunList> runs = p->CreateDataRunList()) m_live.AddRuns(*runs);
    // A deleted folder whose first cluster a present file or folder holds
    // now is listed without content: an identifier of its own keeps the
    // holder's files from being taken for its.
    const bool lost = folder && p->IsDeleted() && HeldByLive(set.firstCluster);
    if (lost) node->SetID(--m_lostFolderId);
    const QueuedFolder child{set.firstCluster, set.dataLength, p->GetWalkFlag(), set.noFatChain != 0, p->IsDeleted()};
    if (unplaced) {
        // A file, not a folder: nothing of it goes to the queue.
        m_unplaced.push_back({std::move(node), set.firstCluster});
        return;
    }
    int error = 0;
    if (!m_builder->AddNode(std::move(node), TreeKind::kExFat, &error)) return;
    if (folder && !lost) queue.push_back(child);
}

bool CExFatQuickSearch::ReadFolder(IStorageDevice* device, const QueuedFolder& folder, FolderQueue& queue) {
    if (!device || !m_builder) return false;
    bool result = true;
    const std::uint32_t spc = m_partition.GetSectorsPerCluster();
    const std::uint64_t clusterSize = m_partition.GetClusterSize();
    std::uint64_t bytes = folder.bytes;
    std::uint32_t n = folder.firstCluster;
    // A set the last folder left unfinished is no part of this one.
    m_reader.Reset();
    // A deleted folder's chain ends where a present file or folder holds a
    // cluster of it: what follows there is theirs.
    while (n >= 2 && n <= kLastDataCluster && !(folder.deleted && HeldByLive(n)) && !IsVisited(n)) {
        const std::int64_t sector = m_partition.ClusterToSector(n);
        if (!device->ReadSectors(m_cluster.data(), sector, spc)) {
            result = false;
            break;
        }
        if (!m_reader.ParseCluster(m_cluster, static_cast<std::uint64_t>(sector))) break;
        // A folder stored without a FAT chain has no FAT entries to follow:
        // its clusters are consecutive.
        n = folder.noFatChain ? n + 1 : m_partition.GetNextCluster(n, folder.walkFlag != 0);
        if (bytes <= clusterSize) break;
        bytes -= clusterSize;
    }

    const std::int64_t parentId = m_partition.ClusterToSector(folder.firstCluster);
    for (ExFatEntrySet& set : m_reader.GetEntryList()) {
        if (folder.deleted) set.inUse = 0;
        // A deleted folder is met only once every present folder has been
        // read and every present file placed: a cluster one of them holds is
        // theirs, whatever deleted entry names it too.
        if ((set.attributes & kAttrFolder) && !set.inUse && !m_liveWalked) {
            m_deletedFolders.push_back({set, folder.firstCluster, parentId});
            continue;
        }
        AddSet(set, folder.firstCluster, parentId, queue);
    }
    m_reader.ClearList();
    return result;
}
