// A read-only view of an exFAT main boot sector with the rules by which a
// sector is taken for one.
#pragma once

#include "platform/os/ByteReader.h"

#include <cstdint>

class CExFatDBR {
public:
    CExFatDBR() = default;
    // Binds the sector bytes (not copied; must outlive the view).
    explicit CExFatDBR(platform::Bytes sector) : m_sector(sector) {}

    bool IsValid(std::uint32_t deviceSectorSize) const;

    // 1 << shift; 0 for a shift that no valid boot sector holds (>= 32), so a
    // caller never shifts or divides by a corrupt field unchecked.
    std::uint32_t GetBytesPerSector() const;
    std::uint32_t GetSectorsPerCluster() const;
    std::uint8_t GetBytesPerSectorShift() const;
    std::uint8_t GetSectorsPerClusterShift() const;
    std::uint64_t GetFatOffset() const;
    std::uint32_t GetFatLength() const;
    std::uint32_t GetNumberOfFats() const;
    std::uint64_t GetVolumeLength() const;
    std::uint64_t GetClusterHeapOffset() const;
    std::uint32_t GetClusterCount() const;
    std::uint32_t GetRootDirectoryCluster() const;

private:
    platform::ByteReader m_sector;
};
