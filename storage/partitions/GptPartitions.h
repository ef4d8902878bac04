// The GUID partition table of a disk with a protective MBR: its data
// partitions become partition records.
#pragma once

#include "platform/os/ByteReader.h"
#include "storage/partitions/PartitionInfo.h"

#include <cstdint>
#include <optional>

class IStorageDevice;

namespace gpt {

inline constexpr std::size_t kEntryBytesUsed = 128;  // type, id, first/last LBA, attributes, name
inline constexpr std::uint32_t kDefaultEntryCount = 128;
inline constexpr std::int64_t kDefaultEntriesLba = 2;
// A larger entry array than any partitioning tool writes is taken for damage.
inline constexpr std::uint64_t kMaxEntryArrayBytes = 1u << 20;

// Where the entry array lies and how it is divided.
struct EntryArea {
    std::int64_t firstLba = kDefaultEntriesLba;
    std::uint32_t count = kDefaultEntryCount;
    std::uint32_t entrySize = kEntryBytesUsed;
};

// The entry area named by the header at LBA 1; the usual area (128 entries of
// 128 bytes at LBA 2) when the header is unreadable or lacks its signature, so
// a damaged header still lets the partitions be found. nullopt when a header
// is present but its entry size is below 128 or not a multiple of 8, or its
// array is larger than kMaxEntryArrayBytes or does not fit on the disk.
std::optional<EntryArea> LocateEntryArea(IStorageDevice* disk);

}  // namespace gpt

// Reads the entry array and adds each data partition; the number of records
// in the list afterwards (unchanged when the array is refused or unreadable).
int ReadGptPartitions(IStorageDevice* disk, PartitionInfoList& list);

// A 128-byte entry whose type GUID is in the partition-type table, other than
// the "MBR partition scheme" row (an unused entry's zero GUID is not).
bool IsGptDataPartitionType(platform::Bytes entry);

// Adds the partition of one accepted entry (first LBA to last LBA, the last
// one not counted), sized and typed by its file system when one is recognised.
void AddGptPartition(IStorageDevice* disk, platform::Bytes entry, PartitionInfoList& list);
