// Where a carved-file tree lists a carved file by its start sector: inside
// the partition whose tree it fills (anywhere, for the disk's own tree), and
// in no cluster the tree's in-use test calls used. The deep controller asks
// the same of the carved files its limit left out.
#pragma once

#include <cstdint>

class CSearchedPartitionInfo;
class IIsClusterUsed;
class IStorageDevice;

// The in-use test counts in the sectors of the device's inner device, when it
// has one: this many of the device's sectors make one of those.
std::int64_t InnerSectorScale(IStorageDevice* device);

// A partition's carved files lie in the partition, whatever its in-use test
// says of the sectors outside it (the disk's own tree takes those).
bool InPartition(const CSearchedPartitionInfo* partition, std::int64_t sector);

// Whether the tree of the partition (null: the disk's), with the in-use test
// (null: none), lists a carved file that starts at the sector.
bool ListsCarvedStart(const CSearchedPartitionInfo* partition, IIsClusterUsed* inUse, std::int64_t scale,
                      std::int64_t sector);
