// Lost partitions from unallocated space: each disk's partition extents are
// put into a map by first sector, and every stretch of at least 1 MiB that no
// partition covers becomes a lost-partition candidate (a disk without any
// partition is one, whatever its size). The stretch before the first
// partition holds the table and the usual 1 MiB of alignment: it counts only
// when it is longer than that.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "storage/collection/PartitionEntry.h"

class CDiskDevice;

// The least size of a stretch without a partition that is offered.
inline constexpr std::int64_t kLostPartitionMinGapBytes = 1 << 20;

struct SectorRange {
    std::int64_t firstSector = 0;
    std::int64_t sectorCount = 0;
    friend bool operator==(const SectorRange&, const SectorRange&) = default;
};

// First sector -> sector count of every extent on one disk.
using DiskPartitionMap = std::map<std::int64_t, std::int64_t>;

// The extents on `disk` of every row of attached disks (kind 0), in row order
// (an extent at the same first sector as an earlier one replaces it). For each
// row with sectors on the disk, appends "Disk[d]:partition:[p]size[<MiB>]M;"
// to `partitionsText` when it is given.
DiskPartitionMap BuildDiskPartitionMap(const std::vector<PartitionEntry>& rows, const CDiskDevice* disk,
                                       int diskOrdinal, std::int64_t sectorSize, std::string* partitionsText);

// The stretches of [0, diskSectors) that the map leaves free, by ascending
// first sector: each of at least kLostPartitionMinGapBytes, the one before
// the first partition longer than that, and the whole disk when the map is
// empty. Overlapping extents and negative gaps add nothing; the free space
// starts after the furthest end seen so far.
std::vector<SectorRange> FindPartitionGaps(const DiskPartitionMap& map, std::int64_t diskSectors,
                                           std::int64_t sectorSize);
