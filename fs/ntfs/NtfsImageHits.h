// Sectors found to hold a piece of a known image (a $AttrDef or $UpCase
// table, a valid log page), kept as ranges of consecutive sectors, and the
// count of those sectors that a file's runs cover.
#pragma once

#include "fs/ntfs/NtfsRunList.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct ImageHitRange {
    std::int64_t first = 0;
    std::int64_t length = 0;  // sectors
    bool operator==(const ImageHitRange&) const = default;
};

class ImageHitList {
public:
    static constexpr std::size_t kMaxRanges = 500000;

    // Lengthens the first range that ends at `sector`, else opens {sector, 1}
    // while fewer than kMaxRanges are held (else the hit is dropped). Sectors
    // arriving in ascending order cost O(1).
    void AddHitSector(std::int64_t sector);
    const std::vector<ImageHitRange>& Ranges() const { return ranges_; }

    // Sectors of the runs (LCN x sectors per cluster from `clusterBase`) that
    // lie in any range, each counted once; sparse runs and runs whose sectors
    // leave 64 bits count nothing.
    std::int64_t CountRunSectorsInHits(const CNTFSRunList& runs, std::int64_t clusterBase,
                                       std::int32_t sectorsPerCluster) const;

private:
    // The ranges sorted and joined, made again after a change.
    const std::vector<ImageHitRange>& Joined() const;
    std::int64_t CountInJoined(std::int64_t first, std::int64_t end) const;

    std::vector<ImageHitRange> ranges_;
    bool ascending_ = true;
    std::int64_t lastSector_ = 0;
    mutable std::vector<ImageHitRange> joined_;
    mutable bool joinedStale_ = false;
};
