/*
 * Copies the scan's date and time switches into the entry checks.
 */
#include "fs/fat/FatEntryChecks.h"

#include "engine/search/ScanContext.h"

FatEntryChecks FatEntryChecksOf(const ScanSwitches& switches) {
    return FatEntryChecks{switches.checkFatEntryDates, switches.checkFatEntryTimes};
}
