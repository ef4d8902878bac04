// The volume analyser for FAT12/16/32: recognises a FAT boot sector at a
// partition's start and tells its type, the size it claims and the label kept
// in the root directory.
#pragma once

#include "fs/fat/CFATDBR.h"
#include "storage/volumes/IVolume.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class IStorageDevice;

// Finds the volume-label entry of a FAT root directory.
class FatVolumeLabelReader {
public:
    explicit FatVolumeLabelReader(IStorageDevice* device);

    // Searches the fixed root area (FAT12/16) or the root cluster chain
    // (FAT32) of the volume at firstSector; true and the label when an entry
    // was found. Bytes of the label outside ASCII become '_'.
    bool ReadLabel(std::int64_t firstSector, const CFATDBR& dbr, std::string& label);

private:
    // One cluster's worth of entries at sector: the label entry, if one comes
    // before an entry that is not valid.
    bool FindLabelEntry(std::int64_t sector, std::uint32_t sectorsPerCluster, std::string& label);
    bool ReadFixedRootArea(std::int64_t firstSector, const CFATDBR& dbr, std::string& label);
    bool ReadRootChain(std::int64_t firstSector, const CFATDBR& dbr, std::string& label);

    IStorageDevice* m_device;
    std::uint32_t m_sectorSize;
};

class CFatVolumeAnalyze : public IVolume {
public:
    static constexpr std::size_t kLabelField = 100;

    CFatVolumeAnalyze(IStorageDevice* device, std::int64_t firstSector);

    FileSystemTypeCode GetFileSystemType() override { return m_type; }
    std::int64_t GetTotalSectors() override { return m_totalSectors; }
    // Copies min(size, 100) bytes of the zero-filled label field.
    void GetVolumeLabel(char* destination, std::size_t size) override;

private:
    FileSystemTypeCode m_type = FsType::kUnknown;
    std::array<char, kLabelField> m_label{};
    std::int64_t m_totalSectors = 0;
};

// The analyser of the FAT descriptor.
std::unique_ptr<IVolume> MakeFatVolumeAnalyzer(IStorageDevice* device, std::int64_t firstSector);
