// The volume analyser for NTFS: recognises an NTFS boot sector at a
// partition's start and tells the size it claims and the volume label.
#pragma once

#include "storage/volumes/IVolume.h"

#include <array>
#include <cstdint>
#include <memory>

class IStorageDevice;

class CNtfsVolumeAnalyze : public IVolume {
public:
    static constexpr std::size_t kLabelField = 100;

    // Does all its reading here; a failed read or a sector that is not an
    // NTFS boot sector leaves it unrecognised.
    CNtfsVolumeAnalyze(IStorageDevice* device, std::int64_t firstSector);

    FileSystemTypeCode GetFileSystemType() override { return m_type; }
    std::int64_t GetTotalSectors() override { return m_totalSectors; }
    // Copies min(size, 100) bytes of the zero-filled label field.
    void GetVolumeLabel(char* destination, std::size_t size) override;

private:
    FileSystemTypeCode m_type;
    std::array<char, kLabelField> m_label{};
    std::int64_t m_totalSectors = 0;
};

// The analyser of the NTFS descriptor.
std::unique_ptr<IVolume> MakeNtfsVolumeAnalyzer(IStorageDevice* device, std::int64_t firstSector);
