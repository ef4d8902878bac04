// A read-only view of a FAT12/16/32 boot sector: decides the FAT type from the
// sector bytes alone and answers the geometry fields of that type.
#pragma once

#include "platform/os/ByteReader.h"
#include "storage/volumes/FileSystemTypes.h"

#include <cstdint>

enum FatType : std::int32_t { kFat12 = 0, kFat16 = 1, kFat32 = 2, kNotFat = 9 };

// The file-system type code of a FAT type; unknown for kNotFat.
constexpr FileSystemTypeCode TypeCodeOfFat(std::int32_t fatType) {
    switch (fatType) {
        case kFat12: return FsType::kFat12;
        case kFat16: return FsType::kFat16;
        case kFat32: return FsType::kFat32;
        default: return FsType::kUnknown;
    }
}

// The FAT type of a file-system type code; kNotFat for a code of another file system.
constexpr std::int32_t FatTypeOf(FileSystemTypeCode code) {
    switch (code) {
        case FsType::kFat12: return kFat12;
        case FsType::kFat16: return kFat16;
        case FsType::kFat32: return kFat32;
        default: return kNotFat;
    }
}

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

    std::uint32_t GetSectorsPerCluster() const;
    std::uint32_t GetReservedSectorCount() const;
    std::uint32_t GetRawReservedSectors() const;
    std::uint32_t GetNumberOfFATs() const;
    std::uint32_t GetRootEntryCount() const;
    std::uint32_t GetTotalSectors() const;
    std::uint32_t GetSectorsPerFAT() const;
    std::uint32_t GetRootCluster() const;
    // The media descriptor (byte 21), which entry 0 of each FAT copy repeats.
    std::uint8_t GetMedia() const;

private:
    bool CommonRulesHold(std::size_t typeTextOffset, const char* typeText) const;
    bool RootEntriesFit(std::uint32_t minEntries, std::uint32_t maxEntries) const;

    platform::ByteReader m_sector;
    std::int32_t m_type = kNotFat;
    std::uint32_t m_sectorSize = 512;
};

// First byte non-zero and the 0x55 0xAA signature at 510.
bool HasBootSignature(platform::Bytes sector);

// Sectors per cluster as a FAT boot sector may hold it: a power of two 1..128.
bool IsValidSectorsPerCluster(std::uint32_t value);
