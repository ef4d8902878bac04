// How a disk's sector size and sector count are worked out from what the
// device answers, with the fall-backs for devices that answer badly.
#pragma once

#include <cstdint>

namespace platform {
class IBlockDevice;
}

// Bytes per sector from the geometry: 0 without a device, 512 when the
// geometry query fails or gives a size that is not a multiple of 512.
std::uint32_t QueryDiskGeometrySectorSize(platform::IBlockDevice* device);

struct DiskSize {
    std::int64_t sectorCount = 0;
    std::uint32_t sectorSize = 0;  // 0 when the geometry query failed
};

// The sector count: the length query when it covers the geometry's
// cylinders x heads x sectors (G); otherwise a READ CAPACITY answer strictly
// between G and G + one cylinder; otherwise G. Count 0 when the geometry
// cannot be read.
DiskSize QueryDiskSize(platform::IBlockDevice* device);
