#include "carving/toolkit/LastCarvedFile.h"

#include <algorithm>

#include "storage/IStorageDevice.h"

namespace {

std::vector<std::uint8_t> ReadOneSector(IStorageDevice* device, std::int64_t sector) {
    if (!device || sector < 0 || sector >= device->GetSectorCount() || device->GetSectorSize() <= 0) return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(device->GetSectorSize()));
    if (!device->ReadSectors(bytes.data(), sector, 1)) return {};
    return bytes;
}

}  // namespace

bool LastCarvedFile::Holds(IStorageDevice* device, std::int64_t startSector) const {
    if (start_ < 0 || startSector <= start_) return false;
    if (static_cast<std::uint64_t>(startSector - start_) >= sectors_) return false;
    const std::vector<std::uint8_t> first = ReadOneSector(device, start_);
    return !first.empty() && first == firstSector_;
}

void LastCarvedFile::Remember(IStorageDevice* device, std::int64_t startSector, std::uint64_t bytes) {
    start_ = -1;
    sectors_ = 0;
    firstSector_ = ReadOneSector(device, startSector);
    if (firstSector_.empty() || bytes == 0) return;
    const std::uint64_t s = firstSector_.size();
    start_ = startSector;
    sectors_ = bytes / s + (bytes % s != 0);
}
