// The volume analyser for exFAT: exists only for a partition that starts with
// an exFAT boot sector, and tells the size it claims and its label.
#pragma once

#include "storage/volumes/IVolume.h"

#include <array>
#include <cstdint>
#include <memory>

class IStorageDevice;

class CExFatVolumeAnalyer : public IVolume {
public:
    static constexpr std::size_t kLabelUnits = 260;
    static constexpr std::size_t kMaxLabelBytes = 255;

    // Null without a device, when the first sector cannot be read or is not an
    // exFAT boot sector. Otherwise walks the root directory for the label.
    static std::unique_ptr<CExFatVolumeAnalyer> Create(IStorageDevice* device, std::int64_t firstSector);

    FileSystemTypeCode GetFileSystemType() override;
    std::int64_t GetTotalSectors() override { return m_totalSectors; }
    // Nothing when destination is null or the label (with its terminator)
    // does not fit size units; otherwise the label as UTF-8, '_' for what has
    // no form, cut at a character boundary to fit both size and 255 bytes.
    void GetVolumeLabel(char* destination, std::size_t size) override;

private:
    CExFatVolumeAnalyer() = default;

    std::int64_t m_totalSectors = 0;
    std::array<char16_t, kLabelUnits> m_label{};
};

// The analyser of the exFAT descriptor; null for a sector that is not exFAT's.
std::unique_ptr<IVolume> MakeExFatVolumeAnalyzer(IStorageDevice* device, std::int64_t firstSector);
