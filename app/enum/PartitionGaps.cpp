#include "app/enum/PartitionGaps.h"

#include <algorithm>
#include <cinttypes>

#include "platform/os/CheckedFormat.h"

namespace {

std::uint64_t ToMiB(std::int64_t sectors, std::int64_t sectorSize) {
    return static_cast<std::uint64_t>(sectors) * static_cast<std::uint64_t>(sectorSize) / 1048576u;
}

}  // namespace

DiskPartitionMap BuildDiskPartitionMap(const std::vector<PartitionEntry>& rows, const CDiskDevice* disk,
                                       int diskOrdinal, std::int64_t sectorSize, std::string* partitionsText) {
    DiskPartitionMap map;
    for (size_t p = 0; p < rows.size(); ++p) {
        const PartitionEntry& row = rows[p];
        if (row.entryKind != 0) continue;
        std::int64_t total = 0;
        for (size_t i = 0; i < row.extents.size() && i < PartitionEntry::kMaxExtents; ++i) {
            const PartitionExtent& extent = row.extents[i];
            if (extent.firstSector == 0 && extent.sectorCount == 0) break;
            if (extent.disk.get() != disk) continue;
            map[extent.firstSector] = extent.sectorCount;
            total += extent.sectorCount;
        }
        if (total != 0 && partitionsText != nullptr)
            *partitionsText += platform::FormatChecked("Disk[%d]:partition:[%d]size[%I64u]M;", diskOrdinal,
                                                       static_cast<int>(p), ToMiB(total, sectorSize));
    }
    return map;
}

std::vector<SectorRange> FindPartitionGaps(const DiskPartitionMap& map, std::int64_t diskSectors) {
    std::vector<SectorRange> gaps;
    std::int64_t end = 0;
    for (const auto& [first, count] : map) {
        if (first - end > kLostPartitionMinGapSectors) gaps.push_back({end, first - end});
        // An extent inside an earlier one must not pull the mark back, or
        // the rest of the earlier partition would pass for free space.
        end = std::max(end, first + count);
    }
    if (diskSectors - end > kLostPartitionMinGapSectors) gaps.push_back({end, diskSectors - end});
    return gaps;
}
