// The MBR partition table of a basic disk, the EBR chains of its extended
// partitions, and a file system written onto an unpartitioned medium.
#pragma once

#include "storage/partitions/MbrLayout.h"
#include "storage/partitions/PartitionInfo.h"

#include <cstdint>

class IStorageDevice;

// Looks for a file system at sector 0, then reads the table entries; the
// number of records in the list afterwards.
int ReadMbrPartitions(IStorageDevice* disk, PartitionInfoList& list);

// A medium formatted without a partition table: one record at sector 0 sized
// by the file system (cut to the disk). True when one was added.
bool AddUnpartitionedVolume(IStorageDevice* disk, PartitionInfoList& list);

// The four entries of sector 0, following extended entries into their chains.
// False when sector 0 is unreadable or holds no valid table.
bool ReadMbrEntries(IStorageDevice* disk, PartitionInfoList& list);

// Adds the partition of one entry of a table at baseSector. When the file
// system's own size differs from the entry's by 32130 sectors or more, the
// partition is listed twice at the same start: first with the entry's size,
// then with the file system's.
void AddMbrPartition(IStorageDevice* disk, const mbr::Entry& entry, std::int64_t baseSector,
                     PartitionInfoList& list);
