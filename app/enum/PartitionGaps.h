// Lost partitions from unallocated space: each disk's partition extents are
// put into a map by first sector, and every stretch between them (or after
// the last) longer than 204800 sectors becomes a lost-partition candidate.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "storage/collection/PartitionEntry.h"

class CDiskDevice;

// Gaps of this many sectors or fewer are left alone (100 MiB of 512-byte sectors).
inline constexpr std::int64_t kLostPartitionMinGapSectors = 204800;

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

// The stretches of [0, diskSectors) that the map leaves free and that are
// longer than kLostPartitionMinGapSectors, by ascending first sector.
// Overlapping extents and negative gaps add nothing; the free space starts
// after the furthest end seen so far.
std::vector<SectorRange> FindPartitionGaps(const DiskPartitionMap& map, std::int64_t diskSectors);
