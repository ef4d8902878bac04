// Turns the partition table of one basic disk into partition records: MBR
// with EBR chains, GPT behind a protective MBR, or a file system written onto
// the whole medium. Disks with a dynamic-disk entry are left to the LDM reader.
#pragma once

#include "storage/partitions/PartitionInfo.h"

class IStorageDevice;

// Appends the disk's partitions to list, in the order the table walk meets
// them; the number of records in the list afterwards. A dynamic disk adds
// nothing and answers 0.
int AnalyzePartitionTable(IStorageDevice* disk, PartitionInfoList& list);

// An entry of type 0x42 in sector 0 (the signature is not required).
bool HasDynamicMbrEntry(IStorageDevice* disk);

// Sector 0 has the signature and its first entry is of type 0xEE.
bool IsProtectiveMbr(IStorageDevice* disk);
