/*
 * Sorts out repeated and overlapping partitions in two passes: the first finds the longest extent
 * for each start, the second gives every extent its choice. With (0, 100), (0, 200) and (150, 50)
 * the second is scanned, the first points to it as the same volume, and the third overlaps it.
 */
#include "storage/partitions/DistinctVolumes.h"

#include <map>

namespace {

bool Overlap(const SectorExtent& a, const SectorExtent& b) {
    // Compared as distances from the start, so no end overflows.
    if (a.firstSector <= b.firstSector) return b.firstSector - a.firstSector < a.sectorCount;
    return a.firstSector - b.firstSector < b.sectorCount;
}

}  // namespace

std::vector<VolumeChoice> ChooseDistinctVolumes(const std::vector<SectorExtent>& extents) {
    // The extent each start is read through: the longest, the first of equals.
    std::map<std::int64_t, std::size_t> longest;
    for (std::size_t i = 0; i < extents.size(); ++i) {
        const auto [it, added] = longest.emplace(extents[i].firstSector, i);
        // The strict comparison keeps the first of equally long extents.
        if (!added && extents[i].sectorCount > extents[it->second].sectorCount) it->second = i;
    }
    std::vector<VolumeChoice> choices(extents.size());
    std::vector<std::size_t> scanned;
    for (std::size_t i = 0; i < extents.size(); ++i) {
        const std::size_t chosen = longest.at(extents[i].firstSector);
        if (chosen != i) {
            // The extent named here may itself turn out to overlap an earlier one, and then
            // neither is scanned.
            choices[i] = {VolumeChoice::Kind::kSameVolume, chosen};
            continue;
        }
        for (std::size_t s : scanned)
            if (Overlap(extents[s], extents[i])) {
                choices[i] = {VolumeChoice::Kind::kOverlaps, s};
                break;
            }
        if (choices[i].kind == VolumeChoice::Kind::kScan) scanned.push_back(i);
    }
    return choices;
}
