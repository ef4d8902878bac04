#include "fs/fat/CExFatPartition.h"

#include "engine/CFileNode.h"
#include "engine/search/ClusterStartReader.h"
#include "fs/fat/CExFatDBR.h"
#include "fs/fat/CExFatFileProperties.h"
#include "fs/fat/ExFatDirEntries.h"
#include "fs/fat/ExFatDirEntryLayout.h"
#include "fs/fat/FreeClusterWalk.h"
#include "platform/os/ByteReader.h"
#include "storage/IStorageDevice.h"

#include <algorithm>
#include <cstddef>

namespace {
constexpr std::uint32_t kLastClusterValue = 0xFFFFFFF5;
constexpr std::uint32_t kMaxClusterBytes = 32u << 20;
// The largest allocation bitmap read (that of 2 Gi clusters).
constexpr std::uint64_t kMaxAllocationBitmapBytes = 256u << 20;

bool IsDataCluster(std::uint64_t c) { return c >= 2 && c <= kLastClusterValue; }
}  // namespace

bool CExFatPartition::SetGeometryFromBootSector(const CExFatDBR& dbr, std::uint64_t startSector,
                                                std::uint32_t deviceSectorSize) {
    if (!dbr.IsValid(deviceSectorSize)) return false;
    return SetGeometry(dbr.GetBytesPerSector(), dbr.GetSectorsPerCluster(), dbr.GetClusterCount(),
                       dbr.GetRootDirectoryCluster(), startSector + dbr.GetClusterHeapOffset(), startSector,
                       dbr.GetVolumeLength());
}

bool CExFatPartition::SetGeometry(std::uint32_t sectorSize, std::uint32_t sectorsPerCluster,
                                  std::uint32_t clusterCount, std::uint32_t rootCluster,
                                  std::uint64_t clusterHeapSector, std::uint64_t startSector,
                                  std::uint64_t volumeLength) {
    const bool sectorOk = sectorSize >= 512 && sectorSize <= 4096 && (sectorSize & (sectorSize - 1)) == 0;
    const bool clusterOk = sectorsPerCluster != 0 && (sectorsPerCluster & (sectorsPerCluster - 1)) == 0;
    if (!sectorOk || !clusterOk || std::uint64_t{sectorSize} * sectorsPerCluster > kMaxClusterBytes) return false;
    m_sectorSize = sectorSize;
    m_sectorsPerCluster = sectorsPerCluster;
    m_clusterSize = sectorSize * sectorsPerCluster;
    m_clusterCount = clusterCount;
    m_rootCluster = rootCluster;
    m_clusterHeapSector = clusterHeapSector;
    m_startSector = startSector;
    m_volumeLength = volumeLength;
    return true;
}

void CExFatPartition::OpenFat(IStorageDevice* device, std::uint64_t fatStartSector, std::uint32_t fatLength) {
    m_fatCache.Open(device, fatStartSector, fatLength, m_clusterCount);
}

std::int64_t CExFatPartition::ClusterToSector(std::uint32_t cluster) const {
    return (static_cast<std::int64_t>(cluster) - 2) * m_sectorsPerCluster + static_cast<std::int64_t>(m_clusterHeapSector);
}

std::uint32_t CExFatPartition::GetNextCluster(std::uint32_t cluster, bool onlyWithFat) {
    if (onlyWithFat && !m_fatCache.IsLoaded()) return cluster;
    const std::uint32_t next = m_fatCache.GetEntry(cluster);
    // Clusters run from 2 to ClusterCount + 1: a chain into the last two
    // clusters is not cut.
    if (std::uint64_t{next} >= std::uint64_t{m_clusterCount} + 2) return kNoCluster;
    return next;
}

std::unique_ptr<CExFatDataRunList> CExFatPartition::BuildRunList(const ExFatEntrySet& set, bool* shortOfSize,
                                                                 bool* withoutChain) {
    auto list = std::make_unique<CExFatDataRunList>();
    if (shortOfSize) *shortOfSize = false;
    if (withoutChain) *withoutChain = false;
    if (set.attributes & 0x10) return list;
    const bool mark = set.inUse && (set.noFatChain || m_fatCache.IsLoaded() || set.dataLength <= m_clusterSize);
    if (set.dataLength == 0 || !IsDataCluster(set.firstCluster) || m_clusterSize == 0) return list;

    const std::uint64_t lastCluster = std::uint64_t{m_clusterCount} + 1;
    // A deleted file with a FAT chain whose first cluster is allocated now
    // was overwritten after it was deleted, and any chain from it is the new
    // owner's: it is read, as a file stored without a chain is (whose run
    // its entry states, whatever the bitmap says), as one run of its length
    // from the cluster its entry names, whatever those clusters hold now (the
    // held-cluster check says which are others'); when none of them is free,
    // nothing of it is left.
    const bool startHeld = StartHeld(set);
    if (set.noFatChain || startHeld) {
        if (withoutChain) *withoutChain = true;
        const std::uint64_t wanted = set.dataLength / m_clusterSize + (set.dataLength % m_clusterSize ? 1 : 0);
        // The run ends at the cluster heap's end.
        const std::uint64_t room = set.firstCluster <= lastCluster ? lastCluster + 1 - set.firstCluster : 0;
        const std::uint64_t clusters = std::min(wanted, room);
        bool anyFree = !startHeld;
        for (std::uint64_t c = set.firstCluster; c < set.firstCluster + clusters && !anyFree; ++c)
            anyFree = !IsClusterAllocated(static_cast<std::uint32_t>(c));
        if (shortOfSize) *shortOfSize = clusters < wanted || !anyFree;
        if (clusters == 0 || !anyFree) return list;
        list->AddRun({static_cast<std::int64_t>(set.firstCluster) - 2, static_cast<std::int64_t>(clusters)});
        if (mark) MarkClustersUsed(set.firstCluster - 2, clusters);
        return list;
    }
    std::uint64_t remaining = set.dataLength;
    const auto need = [&](std::uint64_t cluster) {
        list->AddRun({static_cast<std::int64_t>(cluster) - 2, 1});
        remaining -= std::min<std::uint64_t>(remaining, m_clusterSize);
    };
    if (!set.inUse && set.dataLength > m_clusterSize && m_fatCache.IsLoaded() &&
        m_fatCache.GetEntry(set.firstCluster) == 0) {
        if (withoutChain) *withoutChain = true;
        // Deleted, and its chain cleared with it: the data went into the
        // clusters that were free from its start on.
        // Passing at most as many allocated clusters as a FAT walk does.
        const std::uint64_t skippable = SkippableClusters(set.dataLength, m_clusterSize);
        std::uint64_t skipped = 0;
        if (HasAllocationBitmap() && !IsClusterAllocated(set.firstCluster))
            for (std::uint64_t c = set.firstCluster; remaining > 0 && c <= lastCluster; ++c) {
                if (!IsClusterAllocated(static_cast<std::uint32_t>(c))) need(c);
                else if (++skipped > skippable) break;
            }
        if (!HasAllocationBitmap()) need(set.firstCluster);
        if (shortOfSize) *shortOfSize = remaining > 0;
        return list;
    }
    // A chain has at most as many links as the volume has clusters: a loop in
    // a damaged FAT ends there instead of running for DataLength's worth.
    std::uint64_t steps = 0;
    const std::uint64_t maxSteps = std::uint64_t{m_clusterCount} + 2;
    for (std::uint64_t cluster = set.firstCluster; IsDataCluster(cluster) && remaining > 0 && steps < maxSteps; ++steps) {
        // A deleted file's chain that reaches a cluster the bitmap gives to a
        // file now runs on in that file's chain: not followed.
        if (!set.inUse && HasAllocationBitmap() && IsClusterAllocated(static_cast<std::uint32_t>(cluster))) break;
        need(cluster);
        if (mark) MarkClustersUsed(cluster - 2, 1);
        cluster = GetNextCluster(static_cast<std::uint32_t>(cluster), false);
    }
    if (shortOfSize) *shortOfSize = remaining > 0;
    return list;
}

bool CExFatPartition::LoadAllocationBitmap(IStorageDevice* device, std::uint32_t firstCluster, std::uint64_t bytes) {
    m_allocation.clear();
    // The FAT may count more clusters than the bitmap covers: those past it
    // count as allocated.
    const std::uint64_t wanted = std::min((std::uint64_t{m_clusterCount} + 7) / 8, bytes);
    if (!device || m_clusterSize == 0 || !IsDataCluster(firstCluster) || wanted == 0 ||
        wanted > kMaxAllocationBitmapBytes)
        return false;
    const std::uint64_t clusters = (wanted + m_clusterSize - 1) / m_clusterSize;
    std::vector<std::uint8_t> bitmap(clusters * m_clusterSize, 0);
    std::uint32_t cluster = firstCluster;
    for (std::uint64_t i = 0; i < clusters; ++i) {
        if (cluster < 2 || std::uint64_t{cluster} > std::uint64_t{m_clusterCount} + 1) return false;
        if (!device->ReadSectorsStrict(bitmap.data() + i * m_clusterSize, ClusterToSector(cluster), m_sectorsPerCluster))
            return false;
        // Its chain when the FAT has one, else the next cluster.
        const std::uint32_t next = m_fatCache.IsLoaded() ? GetNextCluster(cluster, false) : 0;
        cluster = (next >= 2 && next != kNoCluster) ? next : cluster + 1;
    }
    bitmap.resize(wanted);
    m_allocation = std::move(bitmap);
    return true;
}

bool CExFatPartition::LoadAllocationBitmapOfRoot(IStorageDevice* device,
                                                 const std::function<void(std::uint32_t)>& noteOwnFile) {
    const std::uint32_t root = m_rootCluster;
    std::vector<std::uint8_t> cluster(m_clusterSize, 0);
    if (!device || !IsDataCluster(root) || m_clusterSize == 0 ||
        !device->ReadSectors(cluster.data(), ClusterToSector(root), m_sectorsPerCluster))
        return false;
    const platform::ByteReader r(platform::Bytes(cluster.data(), cluster.size()));
    using L = ExFatStreamEntryLayout;  // a bitmap entry keeps its cluster and length at the same places
    bool tried = false, loaded = false;
    for (std::size_t off = 0; off + kExFatEntrySize <= cluster.size(); off += kExFatEntrySize) {
        const std::uint8_t type = r.U8Or(off);
        if (type == 0) break;
        if (noteOwnFile && (type == kExFatBitmap || type == kExFatUpcase))
            noteOwnFile(r.U32Or(off + offsetof(L, firstCluster)));
        // The first bitmap (flag bit 0 clear) is the one of the FAT in use on
        // every volume with one FAT.
        if (type != kExFatBitmap || (r.U8Or(off + 1) & 1) != 0 || tried) continue;
        tried = true;
        loaded = LoadAllocationBitmap(device, r.U32Or(off + offsetof(L, firstCluster)),
                                      r.U64Or(off + offsetof(L, dataLength)));
        if (!noteOwnFile) break;
    }
    return loaded;
}

bool CExFatPartition::IsClusterAllocated(std::uint32_t cluster) const {
    if (cluster < 2) return true;
    const std::uint64_t bit = cluster - 2u;
    if (bit >= std::uint64_t{m_clusterCount} || bit / 8 >= m_allocation.size()) return true;
    return (m_allocation[bit / 8] >> (bit % 8)) & 1;
}

HeldClusterCheck::AllocationCount CExFatPartition::AllocationCount() const {
    if (!HasAllocationBitmap()) return {};
    return [this](std::int64_t first, std::int64_t count) -> std::optional<std::int64_t> {
        std::int64_t allocated = 0;
        for (std::int64_t c = first; c < first + count; ++c)
            allocated += c < 0 || c > std::int64_t{kLastClusterValue} - 2 ||
                         IsClusterAllocated(static_cast<std::uint32_t>(c + 2));
        return allocated;
    };
}

HeldClusterCheck::StartBytes CExFatPartition::StartReader(IStorageDevice& device, const CarvingServices& carving,
                                                          std::shared_ptr<const StopToken> stop) const {
    // Run starts count from cluster 2.
    return ClusterStartReader(device, ClusterToSector(2), m_sectorsPerCluster, m_clusterCount, carving,
                              std::move(stop));
}

FileNodePtr MakeExFatSetNode(const ExFatEntrySet& set, std::unique_ptr<IDataRunList> runs) {
    FileNodePtr node = CreateFileNode();
    auto p = CreateExFatFileProperties();
    if (!p) return node;
    p->SetFirstCluster(set.firstCluster);
    p->SetNoFatChain(set.noFatChain != 0);
    p->SetAttributes(set.attributes);
    p->SetCreationTime(WithHundredths(ExFatTimestampToFileTime(set.createTimestamp), set.create10ms));
    p->SetLastWriteTime(ExFatTimestampToFileTime(set.lastModifiedTimestamp));
    p->SetLastAccessTime(ExFatTimestampToFileTime(set.lastAccessedTimestamp));
    p->SetName(set.name.c_str());
    p->SetFileSize(static_cast<std::int64_t>(set.dataLength));
    p->SetValidDataLength(static_cast<std::int64_t>(std::min(set.validDataLength, set.dataLength)));
    node->SetRecordSector(static_cast<std::int64_t>(set.position));
    if (!set.inUse) p->SetState(kStateDeleted);
    if (runs) p->SetDataRuns(std::move(runs));
    node->SetProperties(std::move(p));
    return node;
}

bool CExFatPartition::StartHeld(const ExFatEntrySet& set) const {
    return !set.inUse && !set.noFatChain && !(set.attributes & 0x10) && set.dataLength > 0 &&
           IsDataCluster(set.firstCluster) && HasAllocationBitmap() && IsClusterAllocated(set.firstCluster);
}

FileNodePtr CExFatPartition::MakeNode(const ExFatEntrySet& set, bool* unplaced) {
    // A file is never larger than the volume's clusters.
    ExFatEntrySet fitted = set;
    const std::uint64_t room = std::uint64_t{m_clusterCount} * m_clusterSize;
    const bool cut = !(set.attributes & 0x10) && m_clusterCount != 0 && set.dataLength > room;
    if (cut) fitted.dataLength = room;
    bool shortOfSize = false, withoutChain = false;
    FileNodePtr node = MakeExFatSetNode(fitted, BuildRunList(fitted, &shortOfSize, &withoutChain));
    // The folder reader cuts a length past the device's end before: such a
    // length was past the volume as well.
    const bool pastVolume = cut || set.clipped;
    if (unplaced) *unplaced = pastVolume && withoutChain;
    // Free clusters taken from its start without a chain are a guess; one
    // run the stream entry states (no FAT chain) is not.
    // A start allocated now is said also of a file left without runs; the
    // held-cluster check weighs the runs of the others.
    const bool startHeld = StartHeld(fitted);
    if (((withoutChain && !fitted.noFatChain && fitted.dataLength > m_clusterSize) || startHeld) && node &&
        node->GetProperties()) {
        IFileProperties* p = node->GetProperties();
        ClusterDoubt doubt = p->GetClusterDoubt();
        doubt.guessed = withoutChain && !fitted.noFatChain && fitted.dataLength > m_clusterSize;
        doubt.firstHeld = startHeld;
        p->SetClusterDoubt(doubt);
    }
    if ((pastVolume || shortOfSize) && node && node->GetProperties()) {
        IFileProperties* p = node->GetProperties();
        p->SetState(static_cast<std::uint16_t>(p->GetState() | kStateDamaged));
    }
    return node;
}

void CExFatPartition::PrepareClusterUseMap() {
    if (IsDataCluster(m_rootCluster)) m_clusterUseBits.assign(std::size_t{m_clusterCount} + 3, false);
}

void CExFatPartition::MarkClustersUsed(std::uint64_t start, std::uint64_t count) {
    const std::uint64_t size = m_clusterUseBits.size();
    if (start >= size) return;
    const std::uint64_t end = start + std::min(count, size - start);
    for (std::uint64_t i = start; i < end; ++i) m_clusterUseBits[i] = true;
}

bool CExFatPartition::IsClusterUsed(std::uint32_t cluster) const {
    return cluster >= 2 && cluster - 2u < m_clusterUseBits.size() && m_clusterUseBits[cluster - 2u];
}

void CExFatPartition::SyncBaseFields() {
    SetType(FsType::kExFat);
    SetSectorsPerCluster(static_cast<std::int32_t>(m_sectorsPerCluster));
    SetClusterBaseSector(static_cast<std::int64_t>(m_clusterHeapSector));
    SetStartSector(static_cast<std::int64_t>(m_startSector));
    SetBytesPerSector(static_cast<std::int32_t>(m_sectorSize));
    SetTotalSectors(static_cast<std::int64_t>(m_volumeLength));
}

bool CExFatPartitionEx::MatchFatStart(std::uint64_t sector) {
    if (!(evidence & (kBootSector | kBackupBootSector))) return false;
    const std::uint64_t firstFat = m_startSector + fatOffset;
    if (sector == firstFat) {
        evidence |= kFirstFat;
        return true;
    }
    if (numberOfFats >= 2 && sector == firstFat + fatLength) {
        evidence |= kSecondFat;
        return true;
    }
    return false;
}
