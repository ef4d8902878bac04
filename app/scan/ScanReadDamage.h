// Sums of what disks' reads met (see ReadDamage): a scan over targets on
// several disks adds up their records.
#pragma once

#include <algorithm>

#include "storage/IStorageDevice.h"

inline void AddReadDamage(ReadDamage& into, const ReadDamage& more) {
    into.unreadableSectors += more.unreadableSectors;
    into.unreadableAreas += more.unreadableAreas;
    into.skippedSectors += more.skippedSectors;
    into.stoppedAnswering = into.stoppedAnswering || more.stoppedAnswering;
    into.outagesOutlasted += more.outagesOutlasted;
    into.otherDiskAtPath = into.otherDiskAtPath || more.otherDiskAtPath;
    into.untoldDiskAtPath = into.untoldDiskAtPath || more.untoldDiskAtPath;
    into.heldReadGivenUp = into.heldReadGivenUp || more.heldReadGivenUp;
    // nothingRead is not summed: a sum starts from nothing met, which says
    // nothing of whether a disk read (the window's notes do not use it).
}
