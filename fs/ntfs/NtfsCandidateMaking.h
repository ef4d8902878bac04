// The two ways an NTFS candidate is made: from a boot sector (which gives the
// size) and from a unit, a structure that sits at a known cluster of the
// partition (which gives only the start; the size is the rest of the device).
#pragma once

#include "fs/ntfs/NtfsPartitionCandidate.h"

#include <cstdint>
#include <memory>

class CNTFSDBR;

// The device the candidates lie on.
struct NtfsDeviceGeometry {
    std::int64_t sectors = 0;
    std::int32_t bytesPerSector = 512;
};

// A partition starting at `start` with the boot sector's cluster size and
// size (clipped to the device, whole clusters). Null for a negative start, a
// size below 8 sectors or a boot sector without a cluster size.
std::unique_ptr<CSearchedNTFSPartitionInfo> CreateCandidateFromDBR(const CNTFSDBR& dbr, std::int64_t start,
                                                                   std::int32_t flags,
                                                                   const NtfsDeviceGeometry& device);

// A partition whose cluster `lcn` lies at sector `unit`: start unit - lcn x c,
// size the rest of the device in whole clusters (0 when the start lies beyond
// the device). Null when c is not 1..128, the start is negative, the unit lies
// less than 8 sectors after it, or the arithmetic leaves 64 bits.
std::unique_ptr<CSearchedNTFSPartitionInfo> CreateCandidateFromUnit(std::int64_t unit, std::int64_t lcn,
                                                                    std::int32_t sectorsPerCluster,
                                                                    std::int32_t flags,
                                                                    const NtfsDeviceGeometry& device);
