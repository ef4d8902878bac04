// The partitions the kernel found on a disk, from sysfs
// (<sysfs>/block/<disk>/<part>/{partition,start,size}, 512-byte units).
#pragma once

#include "platform/os/BlockDeviceCatalogue.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct BlockPartitionSlice {
    std::uint32_t number = 0;       // the kernel's partition number (sda3 -> 3)
    std::uint64_t start512 = 0;     // first 512-byte unit on the disk
    std::uint64_t size512 = 0;      // length in 512-byte units
    std::string name;               // "sda3"
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
};

// In rising partition number; empty for images and disks without partitions.
std::vector<BlockPartitionSlice> ListPartitionSlices(const BlockDeviceEntry& disk);

}  // namespace platform
