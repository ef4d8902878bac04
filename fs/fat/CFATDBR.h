// A read-only view of a FAT12/16/32 boot sector: decides the FAT type from the
// sector bytes alone and answers the geometry fields of that type.
#pragma once

#include "platform/os/ByteReader.h"

#include <cstdint>

enum FatType : std::int32_t { kFat12 = 0, kFat16 = 1, kFat32 = 2, kNotFat = 9 };

class CFATDBR {
public:
    CFATDBR() = default;
    // Binds the sector (not copied; must outlive the view) and types it. A
    // buffer shorter than 512 bytes is never FAT.
    CFATDBR(platform::Bytes sector, std::uint32_t sectorSize = 512);

    void DetectType();
    bool IsFAT12BootSector() const;
    bool IsFAT16BootSector() const;
    bool IsFAT32BootSector() const;

    std::int32_t GetFATType() const { return m_type; }
    bool IsFAT() const { return m_type != kNotFat; }
    std::uint32_t GetDeviceSectorSize() const { return m_sectorSize; }

    std::uint32_t GetSectorsPerCluster() const;
    std::uint32_t GetReservedSectorCount() const;
    std::uint32_t GetRawReservedSectors() const;
    std::uint32_t GetNumberOfFATs() const;
    std::uint32_t GetRootEntryCount() const;
    std::uint32_t GetTotalSectors() const;
    std::uint32_t GetSectorsPerFAT() const;
    std::uint32_t GetRootCluster() const;

private:
    bool CommonRulesHold(std::size_t typeTextOffset, const char* typeText) const;
    bool RootEntriesFit(std::uint32_t maxEntries) const;

    platform::ByteReader m_sector;
    std::int32_t m_type = kNotFat;
    std::uint32_t m_sectorSize = 512;
};

// First byte non-zero and the 0x55 0xAA signature at 510.
bool HasBootSignature(platform::Bytes sector);

// Sectors per cluster as a FAT boot sector may hold it: a power of two 1..128.
bool IsValidSectorsPerCluster(std::uint32_t value);
