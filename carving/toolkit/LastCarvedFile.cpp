/*
 * Keeps one file as a sector range with its first sector's bytes, which Remember replaces and
 * Holds tests a candidate against.
 */
#include "carving/toolkit/LastCarvedFile.h"

#include <algorithm>

#include "carving/toolkit/CarveBytes.h"

bool LastCarvedFile::Holds(IStorageDevice* device, std::int64_t startSector) const {
    if (start_ < 0 || startSector <= start_) return false;
    if (static_cast<std::uint64_t>(startSector - start_) >= sectors_) return false;
    const std::vector<std::uint8_t> first = ReadDeviceSector(device, start_);
    return !first.empty() && first == firstSector_;
}

void LastCarvedFile::Remember(IStorageDevice* device, std::int64_t startSector, std::uint64_t bytes) {
    // Forgotten first, so that the early return below leaves a start Holds refuses.
    start_ = -1;
    sectors_ = 0;
    firstSector_ = ReadDeviceSector(device, startSector);
    if (firstSector_.empty() || bytes == 0) return;
    const std::uint64_t s = firstSector_.size();
    start_ = startSector;
    // Rounded up: 1025 bytes in 512-byte sectors take 3.
    sectors_ = bytes / s + (bytes % s != 0);
}
