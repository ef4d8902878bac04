// The identity of a disk kept in a scan-result file, so that a loaded scan is
// matched only with the disk it came from: the disk's description and its
// first sector without the partition table (a changed table alone must not
// stop the match).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class CDiskDevice;

namespace disk_identity {
inline constexpr std::size_t kSize = 5400;
inline constexpr std::size_t kSectorOffset = 1304;
inline constexpr std::size_t kSectorBytes = 4096;  // larger sectors keep their first 4096 bytes
inline constexpr std::size_t kPartitionTableOffset = kSectorOffset + 446;
inline constexpr std::size_t kPartitionTableBytes = 64;
static_assert(kSectorOffset + kSectorBytes == kSize);
}  // namespace disk_identity

using DiskIdentityRecord = std::array<std::uint8_t, disk_identity::kSize>;

// The record of a disk: description (zeros when the disk cannot describe
// itself), then sector 0 with the master boot record's partition table zeroed
// (zeros when it cannot be read). A null disk gives all zeros.
DiskIdentityRecord MakeDiskRecord(CDiskDevice* disk);
