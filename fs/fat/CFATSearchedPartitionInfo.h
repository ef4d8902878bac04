// A FAT12/16/32 partition as a FAT search found or rebuilt it: the searched
// partition's common fields plus the boot-sector geometry and a word of the
// evidence that points at it.
#pragma once

#include "engine/search/CSearchedPartitionInfo.h"
#include "fs/fat/IRealFATTable.h"

#include <cstdint>
#include <memory>

class CFATSearchedPartitionInfo final : public CSearchedPartitionInfo {
public:
    // Evidence flags.
    enum Evidence : std::uint32_t {
        kFat12Boot = 0x01,
        kFat16Boot = 0x02,
        kFat32Boot = 0x04,
        kFat32BackupBoot = 0x08,     // six sectors after the start
        kDirectoryCluster = 0x10,    // geometry from, or confirmed by, a directory cluster
        kFirstCopy = 0x40,           // first FAT copy where the geometry puts it
        kFirstCopyLoadable = 0x80,   // as kFirstCopy, with first-copy evidence switched on
        kSecondCopy = 0x100,
        kSecondCopyLoadable = 0x200,
    };
    // Size of the record Save adds after the common one.
    static constexpr std::uint32_t kOwnRecordSize = 18;

    explicit CFATSearchedPartitionInfo(std::int32_t bytesPerSector = 512) : CSearchedPartitionInfo(bytesPerSector) {}

    SearchKind GetKind() const override { return SearchKind::kFat; }
    // A boot sector and both FAT copies where it puts them.
    bool HasOwnStartEvidence() const override {
        return (m_flags & (kFat12Boot | kFat16Boot | kFat32Boot)) != 0 && (m_flags & kFirstCopy) != 0 &&
               (m_flags & kSecondCopy) != 0;
    }
    // From the candidate's FAT when the search could read it (not saved).
    std::int64_t LastUsedSector() const override { return m_lastUsedSector; }
    void SetLastUsedSector(std::int64_t sector) { m_lastUsedSector = sector; }
    // The common record, then reserved sectors (2), sectors per FAT (4),
    // cluster count (4), root location (4) and flags (4); the result of the
    // last write or read. Stream failures raise CRSException.
    int Save(IRSData* stream) const override;
    int Load(IRSData* stream) override;

    void SetReservedSectors(std::uint16_t n) { m_reservedSectors = n; }
    std::uint16_t GetReservedSectors() const { return m_reservedSectors; }
    void SetSectorsPerFAT(std::uint32_t n) { m_sectorsPerFat = n; }
    std::uint32_t GetSectorsPerFAT() const { return m_sectorsPerFat; }
    void SetClusterCount(std::uint32_t n) { m_clusterCount = n; }
    std::uint32_t GetClusterCount() const { return m_clusterCount; }
    // FAT32: the root-directory cluster; FAT12/16: the root directory's length in sectors.
    void SetRootLocation(std::uint32_t n) { m_rootLocation = n; }
    std::uint32_t GetRootLocation() const { return m_rootLocation; }
    void AddFlags(std::uint32_t flags) { m_flags |= flags; }
    std::uint32_t GetFlags() const { return m_flags; }
    // The media byte of the boot sector that gave the geometry; none without
    // one (not saved).
    void SetMedia(FatMedia media) { m_media = media; }
    FatMedia GetMedia() const { return m_media; }

private:
    std::uint16_t m_reservedSectors = 0;
    std::uint32_t m_sectorsPerFat = 0;
    std::uint32_t m_clusterCount = 0;
    std::uint32_t m_rootLocation = 0;
    std::uint32_t m_flags = 0;
    std::int64_t m_lastUsedSector = -1;
    FatMedia m_media = kAnyFatMedia;
};

std::unique_ptr<CFATSearchedPartitionInfo> CreateFATSearchedPartitionInfo(std::int32_t bytesPerSector);
