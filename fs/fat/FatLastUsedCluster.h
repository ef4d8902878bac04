// How far into its partition a FAT volume's data reaches, by its own FAT: the
// last cluster whose entry is not free. A volume whose boot sector claims
// more than its partition held ends before the next volume when this lies
// before it.
#pragma once

#include <cstdint>

class CFATSearchedPartitionInfo;
class IStorageDevice;

// The last device sector of the last cluster the candidate's FAT marks in
// use (the sector before the cluster base when none is); -1 when the
// candidate has no boot sector or no FAT copy was seen where it puts them,
// or the FAT cannot be read.
std::int64_t FatLastUsedSector(IStorageDevice* device, const CFATSearchedPartitionInfo& candidate);
