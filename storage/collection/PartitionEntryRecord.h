// The stored form of a partition-list row: 1277 bytes, little-endian, no
// padding, written field by field. Run-time pointers are stored as 0 and
// ignored when read; a drive letter is stored as 0.
#pragma once

#include "platform/os/ByteReader.h"
#include "storage/collection/PartitionEntry.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace partition_record {

inline constexpr std::size_t kSize = 1277;
inline constexpr std::size_t kKindOffset = 0;
inline constexpr std::size_t kDeviceOffset = 4;
inline constexpr std::size_t kDynamicOffset = 8;
inline constexpr std::size_t kFileSystemOffset = 12;
inline constexpr std::size_t kDriveLetterOffset = 16;
inline constexpr std::size_t kLabelOffset = 17;
inline constexpr std::size_t kLabelField = 100;
inline constexpr std::size_t kReservedOffset = 117;
inline constexpr std::size_t kUsbOffset = 121;
inline constexpr std::size_t kExtentsOffset = 125;
inline constexpr std::size_t kExtentSize = 20;
inline constexpr std::size_t kImageSetPathOffset = 280;
inline constexpr std::size_t kDiskTextOffset = 765;
inline constexpr std::size_t kDiskTextField = 512;

static_assert(kExtentsOffset + PartitionEntry::kMaxExtents * kExtentSize == kDiskTextOffset);
static_assert(kDiskTextOffset + kDiskTextField == kSize);

}  // namespace partition_record

using PartitionEntryBytes = std::array<std::uint8_t, partition_record::kSize>;

// Texts longer than their fields are cut at a character boundary; more than
// 32 extents keep the first 32.
PartitionEntryBytes EncodePartitionEntry(const PartitionEntry& entry);

// nullopt when fewer than 1277 bytes are given. The extent table ends at the
// first extent whose first sector and count are both 0; rows of a nonzero kind
// carry the image-set path instead of extents. Devices stay null.
std::optional<PartitionEntry> DecodePartitionEntry(platform::Bytes bytes);
