// The inventory of opened disks handed to the usage-report library: an array
// of 32 records of 536 bytes, one per disk that opened, the rest zero.
#pragma once

#include "storage/collection/DiskList.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace disk_inventory {

inline constexpr std::size_t kRecordSize = 536;
inline constexpr std::size_t kRecordCount = 32;
inline constexpr std::size_t kProductUnits = 256;  // UTF-16, zero-terminated
inline constexpr std::size_t kSectorCountOffset = 520;
inline constexpr std::size_t kBytesPerSectorOffset = 528;
inline constexpr std::size_t kBusTypeOffset = 532;

}  // namespace disk_inventory

// The 32 records for the first 32 disks of the list (all zero past them).
std::vector<std::uint8_t> BuildDiskInventory(const DiskList& disks);
