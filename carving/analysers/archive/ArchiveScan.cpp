/*
 * Small bounded helpers over a device's extent and over loaded bytes; they keep no state, and
 * input that is too short gives zero, false or nothing rather than a read past the end.
 */
#include "carving/analysers/archive/ArchiveScan.h"

#include <algorithm>

#include "storage/IStorageDevice.h"

std::uint64_t DeviceBytesFrom(IStorageDevice* device, std::int64_t startSector) {
    if (!device || startSector < 0) return 0;
    const std::int64_t sectors = device->GetSectorCount();
    if (startSector >= sectors) return 0;
    std::uint32_t sectorSize = device->GetSectorSize();
    // A device that states no sector size counts as 512: from sector 990 of 1000 that leaves 10 *
    // 512 = 5120 bytes.
    if (sectorSize == 0) sectorSize = 512;
    return static_cast<std::uint64_t>(sectors - startSector) * sectorSize;
}

std::optional<bool> SectorEndsInZeros(SectorView sector, std::uint32_t sectorSize, std::size_t count) {
    // Nothing means the question can't be answered, unlike false. The tail is that of the first
    // sector, however long the view: 12 bytes of 512 start at 500.
    if (sectorSize < count || sector.size() < sectorSize) return std::nullopt;
    const SectorView tail = sector.subspan(sectorSize - count, count);
    return std::all_of(tail.begin(), tail.end(), [](std::uint8_t b) { return b == 0; });
}

std::optional<std::size_t> FindPattern(SectorView bytes, SectorView pattern) {
    // std::search would find an empty pattern at 0; here it is no match, so ContainsText is false
    // for empty text.
    if (pattern.empty() || pattern.size() > bytes.size()) return std::nullopt;
    const auto found = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
    if (found == bytes.end()) return std::nullopt;
    return static_cast<std::size_t>(found - bytes.begin());
}

bool ContainsText(SectorView bytes, std::string_view text) {
    const SectorView pattern(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    return FindPattern(bytes, pattern).has_value();
}
