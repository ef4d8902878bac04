// One exFAT volume as the exFAT searches describe it: geometry from a boot
// sector (or inferred), the FAT read through a chunk cache, entry sets turned
// into found-file nodes with their extents, and the bit map of used clusters.
#pragma once

#include "engine/CFileNode.h"
#include "engine/search/CSearchedPartitionInfo.h"
#include "engine/search/HeldClusterCheck.h"
#include "fs/fat/CExFatDataRunList.h"
#include "fs/fat/CExFatFATCache.h"
#include "fs/fat/ExFatEntrySet.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <vector>

class CExFatDBR;
class CFileNode;

// As a searched partition (type 7) it answers kind 4; QueryFile and
// ResolveFile go to the owning search, and Save/Load keep the common record
// only. The common fields follow the exFAT ones when SyncBaseFields is called;
// the getters below answer the exFAT fields.
class CExFatPartition : public CSearchedPartitionInfo {
public:
    static constexpr std::uint32_t kNoCluster = 0xFFFFFFFF;

    CExFatPartition() { SetType(FsType::kExFat); }
    ~CExFatPartition() override = default;

    SearchKind GetKind() const override { return SearchKind::kExFat; }

    // Takes the geometry of a valid boot sector found at `startSector`; false
    // (nothing changed) when its shifts or sizes are not sound.
    bool SetGeometryFromBootSector(const CExFatDBR& dbr, std::uint64_t startSector, std::uint32_t deviceSectorSize);
    // Geometry as the deep search infers it; false (nothing changed) unless
    // the sector size is 512..4096 and sectors per cluster a power of two
    // giving clusters of at most 32 MiB.
    bool SetGeometry(std::uint32_t sectorSize, std::uint32_t sectorsPerCluster, std::uint32_t clusterCount,
                     std::uint32_t rootCluster, std::uint64_t clusterHeapSector, std::uint64_t startSector,
                     std::uint64_t volumeLength);

    // Opens the FAT cache on the device at the given FAT sector.
    void OpenFat(IStorageDevice* device, std::uint64_t fatStartSector, std::uint32_t fatLength);
    CExFatFATCache& FatCache() { return m_fatCache; }

    // Device sector of cluster n.
    std::int64_t ClusterToSector(std::uint32_t cluster) const;
    // The FAT's next cluster after `cluster`; `cluster` itself when onlyWithFat
    // is set and no FAT is held; kNoCluster for an end or a value outside the
    // volume's clusters (2 .. ClusterCount + 1).
    std::uint32_t GetNextCluster(std::uint32_t cluster, bool onlyWithFat);
    // The file's extents (empty for folders and files without data); marks
    // the clusters of an in-use file whose chain can be trusted. A deleted
    // file that used the FAT and whose FAT entries were cleared is read over
    // the free clusters of the allocation bitmap from its start (only its
    // first cluster without a bitmap; see StartHeld when that is allocated
    // now). A
    // deleted file's chain ends before a cluster the bitmap calls allocated.
    // A file stored without a FAT chain ends at the cluster heap's end.
    // `shortOfSize` tells whether the extents fall short of the data length;
    // `withoutChain` whether they were taken from the file's start and its
    // length alone (one run, or the free clusters), not from a chain.
    std::unique_ptr<CExFatDataRunList> BuildRunList(const ExFatEntrySet& set, bool* shortOfSize = nullptr,
                                                    bool* withoutChain = nullptr);
    // A deleted file stored with a FAT chain whose first cluster the
    // allocation bitmap gives to a file now. BuildRunList reads it as one
    // run of its length from there (none when no cluster of it is free).
    bool StartHeld(const ExFatEntrySet& set) const;
    // A new node with the set's properties and runs, its size cut at the
    // volume's clusters and marked damaged when it was cut (here, or at the
    // device's end by the folder reader) or its extents fall short of it; the
    // caller owns it. `unplaced` tells whether the size was cut and no chain
    // placed the extents: the caller cuts them where the
    // next file starts once it knows every start (BoundAtNextStart).
    FileNodePtr MakeNode(const ExFatEntrySet& set, bool* unplaced = nullptr);

    // Reads the allocation bitmap (bit n: cluster n + 2) of `bytes` bytes from
    // `firstCluster` on; false (and none held) when it does not read.
    bool LoadAllocationBitmap(IStorageDevice* device, std::uint32_t firstCluster, std::uint64_t bytes);
    // The allocation bitmap the root folder's first cluster names (the first
    // one, that of the FAT in use); false when there is none or it does not read.
    // `noteOwnFile` hears the first cluster of each of the volume's own files
    // named there (the bitmaps and the up-case table).
    bool LoadAllocationBitmapOfRoot(IStorageDevice* device,
                                    const std::function<void(std::uint32_t)>& noteOwnFile = {});
    // The bitmap as the held-cluster check asks it (run starts count from
    // cluster 2); empty without a bitmap. Valid while the partition is.
    HeldClusterCheck::AllocationCount AllocationCount() const;
    // Reads the first clusters the check weighs from `device` (the one the
    // volume was read from; it must outlive the check's Mark).
    HeldClusterCheck::StartBytes StartReader(IStorageDevice& device, const CarvingServices& carving,
                                             std::shared_ptr<const StopToken> stop = nullptr) const;
    bool HasAllocationBitmap() const { return !m_allocation.empty(); }
    // The bitmap calls the cluster allocated; true for a cluster it does not cover.
    bool IsClusterAllocated(std::uint32_t cluster) const;

    void PrepareClusterUseMap();
    // Sets bits start .. start + count - 1 (cluster - 2 numbering), stopping at the end.
    void MarkClustersUsed(std::uint64_t start, std::uint64_t count);
    bool IsClusterUsed(std::uint32_t cluster) const;
    const std::vector<bool>& ClusterUseBits() const { return m_clusterUseBits; }
    // The common fields take sectors per cluster, the cluster-heap sector (as
    // cluster base), the start sector, the sector size and the volume length.
    void SyncBaseFields();

    std::uint32_t GetSectorSize() const { return m_sectorSize; }
    std::uint32_t GetSectorsPerCluster() const { return m_sectorsPerCluster; }
    std::uint32_t GetClusterCount() const { return m_clusterCount; }
    std::uint32_t GetRootCluster() const { return m_rootCluster; }
    std::uint32_t GetClusterSize() const { return m_clusterSize; }
    std::uint64_t GetClusterHeapSector() const { return m_clusterHeapSector; }
    std::uint64_t GetStartSector() const { return m_startSector; }
    std::uint64_t GetVolumeLength() const { return m_volumeLength; }

protected:
    CExFatFATCache m_fatCache;
    std::uint32_t m_sectorSize = 512;
    std::uint32_t m_sectorsPerCluster = 1;
    std::uint32_t m_clusterCount = 0;
    std::uint32_t m_rootCluster = 0xFFFFFFFF;
    std::uint32_t m_clusterSize = 512;
    std::uint64_t m_clusterHeapSector = 0;
    std::uint64_t m_startSector = 0;
    std::uint64_t m_volumeLength = 0;
    std::vector<bool> m_clusterUseBits;
    std::vector<std::uint8_t> m_allocation;
};

// A new node (owned by the caller) with the set's properties and the runs
// given, or none.
FileNodePtr MakeExFatSetNode(const ExFatEntrySet& set, std::unique_ptr<IDataRunList> runs);

// The deep search's candidate: the partition plus the evidence it was built from.
class CExFatPartitionEx : public CExFatPartition {
public:
    enum Evidence : std::uint32_t {
        kBootSector = 0x80000000,
        kBackupBootSector = 0x40000000,
        kFromRootDirectory = 0x10000000,
        kFromTwoFragments = 0x08000000,
        kFromOneFragment = 0x02000000,
        kFirstFat = 0x1,
        kSecondFat = 0x2,
    };

    // With boot-sector evidence: sets kFirstFat when `sector` is where the
    // first FAT lies, else (two or more FATs) kSecondFat where the second
    // lies. True when a flag was set.
    bool MatchFatStart(std::uint64_t sector);

    // The boot sector and its backup.
    bool HasOwnStartEvidence() const override {
        return (evidence & kBootSector) != 0 && (evidence & kBackupBootSector) != 0;
    }
    std::int64_t LastUsedSector() const override { return lastUsedSector; }

    std::uint32_t evidence = 0;
    std::int64_t lastUsedSector = -1;  // of the fragments assigned and their in-use entries' data
    std::uint32_t numberOfFats = 0;
    std::uint32_t fatLength = 0;
    std::uint64_t fatOffset = 0;
    std::set<std::uint64_t> fragments;          // sectors of the directory fragments assigned
    std::list<std::uint64_t> alignedPositions;
    std::list<std::uint64_t> unalignedPositions;
    std::map<std::uint64_t, std::uint32_t> fragmentLevels;
};
