/*
 * Works out a disk's sector size and count, holding what the device reports against its geometry:
 * the length is tried first, then two READ CAPACITY answers, and the geometry's own product is the
 * last resort.
 */
#include "storage/DiskSizeQuery.h"

#include "platform/os/BlockDevice.h"

namespace {

std::uint32_t UsableSectorSize(std::uint32_t bytesPerSector) {
    return (bytesPerSector == 0 || bytesPerSector % 512 != 0) ? 512 : bytesPerSector;
}

}  // namespace

std::uint32_t QueryDiskGeometrySectorSize(platform::IBlockDevice* device) {
    if (!device) return 0;
    const auto g = device->Geometry();
    if (!g) return 512;
    // A size of 0 passes as 0: the sector count query replaces it.
    return g->bytesPerSector % 512 == 0 ? g->bytesPerSector : 512;
}

DiskSize QueryDiskSize(platform::IBlockDevice* device) {
    DiskSize out;
    if (!device) return out;
    const auto g = device->Geometry();
    if (!g) return out;
    out.sectorSize = UsableSectorSize(g->bytesPerSector);
    const std::uint64_t cylinders = g->cylinders > 0 ? static_cast<std::uint64_t>(g->cylinders) : 0;
    const std::uint64_t geometrySectors = cylinders * g->tracksPerCylinder * g->sectorsPerTrack;

    // The length is rounded down to whole sectors; a missing one, or one below the geometry's
    // product, leads on to READ CAPACITY.
    if (const auto length = device->LengthBytes(); length && *length / out.sectorSize >= geometrySectors) {
        out.sectorCount = static_cast<std::int64_t>(*length / out.sectorSize);
        return out;
    }
    const std::uint64_t c0 = device->ReadCapacity10(0).value_or(0);
    const std::uint64_t c1 = device->ReadCapacity10(1).value_or(0);
    const std::uint64_t cylinder = std::uint64_t{g->tracksPerCylinder} * g->sectorsPerTrack;
    // With 1000 cylinders of 255 x 63 sectors the product is 16065000 and a cylinder 16065:
    // 16070000 is taken, 16081065 is not. A failed query, counted as 0, never passes.
    auto acceptable = [&](std::uint64_t c) { return geometrySectors < c && c < geometrySectors + cylinder; };
    std::uint64_t count = geometrySectors;
    if (c0 == c1 && c0 != 0) {
        if (acceptable(c0)) count = c0;
    } else if (c0 != 0 || c1 != 0) {
        if (acceptable(c0)) count = c0;
        else if (acceptable(c1)) count = c1;
    }
    out.sectorCount = static_cast<std::int64_t>(count);
    return out;
}
