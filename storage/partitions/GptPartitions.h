// The GUID partition table of a disk with a protective MBR: its data
// partitions become partition records.
#pragma once

#include "platform/os/ByteReader.h"
#include "storage/partitions/PartitionInfo.h"

#include <cstdint>

class IStorageDevice;

// Reads the entry array of the copy of the table that gpt::ReadEntryTable
// chooses and adds each data partition; the number of records in the list
// afterwards (unchanged when the table is refused or unreadable).
int ReadGptPartitions(IStorageDevice* disk, PartitionInfoList& list);

// A 128-byte entry whose type GUID is in the partition-type table, other than
// the "MBR partition scheme" row (an unused entry's zero GUID is not).
bool IsGptDataPartitionType(platform::Bytes entry);

// Adds the partition of one accepted entry (first LBA to last LBA, the last
// one not counted), sized and typed by its file system when one is recognised.
void AddGptPartition(IStorageDevice* disk, platform::Bytes entry, PartitionInfoList& list);
