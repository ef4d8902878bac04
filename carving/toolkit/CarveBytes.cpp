#include "carving/toolkit/CarveBytes.h"

#include <string.h>

#include <algorithm>
#include <cstring>

#include "storage/IStorageDevice.h"

namespace {

// FindBytes goes on with memchr while its first byte has missed fewer than
// this many times, or on average no more often than once in this many bytes.
constexpr std::size_t kMemchrMisses = 8;
constexpr std::size_t kMemchrGap = 64;

}  // namespace

std::optional<std::size_t> FindBytes(SectorView bytes, std::size_t length, SectorView pattern) {
    const SectorView searched = bytes.first(std::min(length, bytes.size()));
    if (pattern.empty() || pattern.size() > searched.size()) return std::nullopt;
    // The pattern's first byte is looked for with memchr while it stays rare
    // (the usual case: a signature in a file's data); where it is common the
    // rest is left to memmem, which does not slow down on such bytes.
    const std::uint8_t* const begin = searched.data();
    const std::uint8_t* const last = begin + (searched.size() - pattern.size());  // the last place it can start
    const std::uint8_t* at = begin;
    for (std::size_t misses = 0; at <= last; ++misses) {
        if (misses >= kMemchrMisses && static_cast<std::size_t>(at - begin) < misses * kMemchrGap) break;
        const void* first = std::memchr(at, pattern[0], static_cast<std::size_t>(last - at) + 1);
        if (!first) return std::nullopt;
        at = static_cast<const std::uint8_t*>(first);
        if (std::memcmp(at + 1, pattern.data() + 1, pattern.size() - 1) == 0) return static_cast<std::size_t>(at - begin);
        ++at;
    }
    if (at > last) return std::nullopt;
    const void* found = ::memmem(at, static_cast<std::size_t>(searched.data() + searched.size() - at), pattern.data(), pattern.size());
    if (!found) return std::nullopt;
    return static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - begin);
}

std::optional<std::size_t> FindBytes(SectorView bytes, std::size_t length, std::string_view pattern) {
    return FindBytes(bytes, length, SectorView(reinterpret_cast<const std::uint8_t*>(pattern.data()), pattern.size()));
}

std::optional<bool> SectorEndsInZeros(SectorView sector, std::uint64_t sectorSize, std::uint64_t count) {
    if (sectorSize == 0 || count > sectorSize || sector.size() < sectorSize) return std::nullopt;
    const SectorView tail = sector.subspan(static_cast<std::size_t>(sectorSize - count), static_cast<std::size_t>(count));
    return std::all_of(tail.begin(), tail.end(), [](std::uint8_t b) { return b == 0; });
}

std::optional<std::uint64_t> BytesToDeviceEnd(IStorageDevice* device, std::int64_t startSector) {
    if (!device) return std::nullopt;
    const std::int64_t sectors = device->GetSectorCount();
    if (sectors <= 0) return std::nullopt;
    if (startSector < 0 || startSector >= sectors) return 0;
    const std::uint64_t sectorSize = device->GetSectorSize() ? device->GetSectorSize() : 512;
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(sectors - startSector), sectorSize, &bytes)) return UINT64_MAX;
    return bytes;
}

std::vector<std::uint8_t> ReadDeviceSector(IStorageDevice* device, std::int64_t sector) {
    if (!device || sector < 0 || sector >= device->GetSectorCount() || device->GetSectorSize() <= 0) return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(device->GetSectorSize()));
    if (!device->ReadSectors(bytes.data(), sector, 1)) return {};
    return bytes;
}
