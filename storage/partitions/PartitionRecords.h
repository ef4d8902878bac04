// Steps shared by the MBR and GPT readers: reading table sectors, cutting a
// partition to the disk and appending a record with its own device.
#pragma once

#include "storage/partitions/PartitionInfo.h"
#include "storage/volumes/VolumeAnalyzerList.h"

#include <cstdint>
#include <optional>
#include <vector>

class IStorageDevice;

namespace partitions {

// count sectors at first, in a buffer of count x sector size bytes; nullopt
// when the disk has no sector size or the read fails.
std::optional<std::vector<std::uint8_t>> ReadDiskSectors(IStorageDevice* disk, std::int64_t first,
                                                         std::int64_t count);

// The sector count of a partition cut to the disk: a count that is 0,
// negative or reaching past the end becomes "up to the end". A partition that
// does not start inside the disk gets 0.
std::int64_t ClipToDisk(std::int64_t first, std::int64_t count, std::int64_t diskSectors);

// True when the size a file system claims can stand for the partition's: it
// is positive and the partition then ends before the disk does.
bool ClaimedSizeFits(std::int64_t first, std::int64_t claimed, std::int64_t diskSectors);

// Appends a record (first, count, the volume's type and label when one was
// recognised) with a partition device over the disk; nothing for count <= 0.
void AppendPartition(IStorageDevice* disk, std::int64_t first, std::int64_t count,
                     const std::optional<RecognizedVolume>& volume, PartitionInfoList& list);

}  // namespace partitions
