// Sums of what a disk's reads met (see ReadDamage): what a scan met is the
// difference between the disk's record before and after it, and a scan over
// several targets, or a quick pass followed by a deep one, adds them up.
#pragma once

#include <algorithm>

#include "storage/IStorageDevice.h"

// What the disk met between `before` and `after`; a count that went down
// (a skipped sector read after all) counts as none.
inline ReadDamage ReadDamageSince(const ReadDamage& before, const ReadDamage& after) {
    ReadDamage met;
    met.unreadableSectors = std::max<std::int64_t>(after.unreadableSectors - before.unreadableSectors, 0);
    met.unreadableAreas = std::max<std::int64_t>(after.unreadableAreas - before.unreadableAreas, 0);
    met.skippedSectors = std::max<std::int64_t>(after.skippedSectors - before.skippedSectors, 0);
    return met;
}

inline void AddReadDamage(ReadDamage& into, const ReadDamage& more) {
    into.unreadableSectors += more.unreadableSectors;
    into.unreadableAreas += more.unreadableAreas;
    into.skippedSectors += more.skippedSectors;
}
