// A partition a search has searched (quick scan) or rebuilt (deep scan): its
// geometry and the evidence the partition evaluation weighs. File-system
// searches derive their own candidates from it.
//
// Ownership: a candidate belongs to the search that made it, from creation
// until that search is deleted. The tree builder, its evaluation and its
// partition trees only borrow candidates, and only until the builder's
// Finish: Finish drops every borrowed candidate pointer, so a controller may
// delete its searches (and their candidates) once Finish has returned or,
// when the scan was stopped, once the builder will not be asked to build
// (BuildTree/GetBestPartitions/Finish) again. Nothing reaches a candidate
// through a builder after that; a paused scan keeps its searches alive.
#pragma once

#include <cstdint>

#include "storage/volumes/FileSystemKinds.h"
#include "storage/volumes/FileSystemTypes.h"

class CFileNode;
class IRSData;
class IPartitionRebuilder;

class CSearchedPartitionInfo {
public:
    // Size of the saved record of the fields below.
    static constexpr std::uint32_t kRecordSize = 76;

    // A bytes-per-sector value of 0 or not a multiple of 512 becomes 512.
    explicit CSearchedPartitionInfo(std::int32_t bytesPerSector = 512);
    CSearchedPartitionInfo(const CSearchedPartitionInfo&) = delete;
    CSearchedPartitionInfo& operator=(const CSearchedPartitionInfo&) = delete;
    virtual ~CSearchedPartitionInfo() = default;

    // The deep search that made the candidate and rebuilds its tree: none
    // here; NTFS, FAT and exFAT in the searches' own candidates.
    virtual SearchKind GetKind() const { return SearchKind::kNone; }
    // Forwarded to the owning search (its ResolveFileDataRuns) with this
    // candidate; 0 without an owner.
    virtual int ResolveFile(CFileNode* node);
    // The 76-byte record of the fields, one stream operation per field,
    // little-endian; the result of the last operation. Stream failures raise
    // CRSException. wholeDeviceMark and the owner are not saved.
    virtual int Save(IRSData* stream) const;
    virtual int Load(IRSData* stream);

    // Whether something besides the candidate's own claim places its start:
    // a boot sector with its backup, an $MFT where it belongs, a pair of FAT
    // copies. Such a start is not run over by a neighbour's claimed length.
    virtual bool HasOwnStartEvidence() const { return false; }
    // The last device sector the candidate's own folders and in-use files
    // occupy; -1 when the search does not know it (the candidate is then
    // never shortened).
    virtual std::int64_t LastUsedSector() const { return -1; }

    void SetSearchController(IPartitionRebuilder* owner) { owner_ = owner; }
    IPartitionRebuilder* GetSearchController() const { return owner_; }

    FileSystemTypeCode GetType() const { return type_; }
    void SetType(FileSystemTypeCode type) { type_ = type; }
    std::int32_t GetSectorsPerCluster() const { return sectorsPerCluster_; }
    void SetSectorsPerCluster(std::int32_t n) { sectorsPerCluster_ = n; }
    // Device sector from which the cluster numbers of the runs are counted.
    std::int64_t GetClusterBaseSector() const { return clusterBaseSector_; }
    void SetClusterBaseSector(std::int64_t sector) { clusterBaseSector_ = sector; }
    std::int64_t GetStartSector() const { return startSector_; }
    void SetStartSector(std::int64_t sector) { startSector_ = sector; }
    std::int64_t GetTotalSectors() const { return totalSectors_; }
    void SetTotalSectors(std::int64_t n) { totalSectors_ = n; }
    std::int32_t GetBytesPerSector() const { return bytesPerSector_; }
    std::int32_t GetReserved() const { return reserved_; }
    void SetReserved(std::int32_t value) { reserved_ = value; }

    // The end of the candidate's range, start + total sectors; false when the
    // sum of these values (read from disk) does not fit in 64 bits.
    bool GetEndSector(std::int64_t* end) const;

    // Evidence and the evaluation's verdict (written by the evaluation).
    std::int64_t typeMatchCount = 0;     // entries whose data start where a carved file of their type starts
    std::int64_t confirmationCount = 0;  // further sightings of this same partition
    std::int64_t evidenceScore = 1;      // the search's own score
    double score = 0.0;                  // normalised score
    std::int32_t wholeDeviceMark = 0;    // size matches the device
    std::int32_t selected = 0;           // chosen

protected:
    // For candidates whose sector size is known only after construction; the
    // same rule as the constructor's.
    void SetBytesPerSector(std::int32_t bytesPerSector) {
        bytesPerSector_ = bytesPerSector != 0 && bytesPerSector % 512 == 0 ? bytesPerSector : 512;
    }

private:
    FileSystemTypeCode type_ = FsType::kUnknown;
    std::int32_t sectorsPerCluster_ = 0;
    std::int64_t clusterBaseSector_ = 0;
    std::int64_t startSector_ = 0;
    std::int32_t bytesPerSector_ = 512;
    std::int32_t reserved_ = 0;
    std::int64_t totalSectors_ = 0;
    IPartitionRebuilder* owner_ = nullptr;
};
