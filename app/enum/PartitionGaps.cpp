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

std::vector<SectorRange> FindPartitionGaps(const DiskPartitionMap& map, std::int64_t diskSectors,
                                           std::int64_t sectorSize) {
    std::vector<SectorRange> gaps;
    if (diskSectors <= 0) return gaps;
    // A disk without any partition is offered whole, however small.
    if (map.empty()) return {{0, diskSectors}};
    const std::int64_t least = (kLostPartitionMinGapBytes + std::max<std::int64_t>(sectorSize, 1) - 1) /
                               std::max<std::int64_t>(sectorSize, 1);
    std::int64_t end = 0;
    bool leading = true;
    for (const auto& [first, count] : map) {
        const std::int64_t gap = first - end;
        // The stretch before the first partition also holds the table.
        if (leading ? gap > least : gap >= least) gaps.push_back({end, gap});
        leading = false;
        // An extent inside an earlier one must not pull the mark back, or
        // the rest of the earlier partition would pass for free space.
        end = std::max(end, first + count);
    }
    if (diskSectors - end >= least) gaps.push_back({end, diskSectors - end});
    return gaps;
}
