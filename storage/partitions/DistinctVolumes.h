// Which partitions of one disk hold a volume of their own. A damaged table
// can name one partition many times (a GPT whose entries are all alike, an
// MBR entry repeated), and the table readers list two readings of a volume
// whose size differs from its entry's; a scan that takes the partitions one
// by one reads each volume once by these choices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SectorExtent {
    std::int64_t firstSector = 0;
    std::int64_t sectorCount = 0;
};

struct VolumeChoice {
    enum class Kind {
        kScan,        // a volume of its own: scan it
        kSameVolume,  // starts where partition `other` starts: the same volume, read through `other`
        kOverlaps,    // shares sectors with partition `other`, which is scanned: not scanned again
    };
    Kind kind = Kind::kScan;
    std::size_t other = 0;
};

// One choice per extent, in the same order. Extents that start at the same
// sector are one volume, scanned through the longest of them (the first
// listed of equals); of the rest, one that shares sectors with an extent
// chosen for scanning before it in the list is not scanned, so the scanned
// extents never overlap.
std::vector<VolumeChoice> ChooseDistinctVolumes(const std::vector<SectorExtent>& extents);
