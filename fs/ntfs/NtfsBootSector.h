// The NTFS boot sector: the test that tells whether a sector starts an NTFS
// volume, and the geometry read from one that does.
#pragma once

#include "fs/ntfs/NtfsLayout.h"

#include <array>
#include <cstdint>

// Only the case-insensitive OEM name "NTFS    " at offset 3.
bool HasNTFSOemName(ntfs::Bytes sector);
// The full test over the first 512 bytes; false for a shorter buffer.
bool IsValidNTFSBootSector(ntfs::Bytes sector);

class CNTFSDBR {
public:
    // Copies the first 512 bytes when they pass IsValidNTFSBootSector, else
    // leaves the object as it was.
    bool Load(ntfs::Bytes sector);

    std::int64_t GetMftLcn() const;
    std::int64_t GetMftMirrLcn() const;
    std::uint8_t GetSectorsPerCluster() const;
    std::uint16_t GetBytesPerSector() const;
    std::int64_t GetTotalSectors() const;
    std::int64_t GetSerialNumber() const;
    std::array<char, 8> GetOemName() const;
    // Bytes per MFT record: 2^-c for a negative clusters-per-record byte c,
    // 1024 for 0, c x bytes per sector x sectors per cluster otherwise; 0 when
    // a negative c names a size beyond 2^31, which no volume uses.
    std::int64_t GetFileRecordSize() const;
    // The volume counts in its own sectors (bytes per sector above), which
    // need not be the device's: a volume of 4,096-byte sectors in a partition
    // read in 512-byte units. Device sectors per cluster, 0 when a cluster is
    // no whole number of device sectors; the volume's size in device sectors,
    // 0 when it does not fit.
    std::uint32_t GetDeviceSectorsPerCluster(std::uint32_t deviceSectorSize) const;
    std::int64_t GetTotalDeviceSectors(std::uint32_t deviceSectorSize) const;

private:
    std::array<std::uint8_t, 512> m_sector{};
};
