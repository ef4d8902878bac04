// Which optional plausibility checks the FAT directory-entry test applies;
// the scan's switches choose them, both are on by default.
#pragma once

struct ScanSwitches;

struct FatEntryChecks {
    bool dates = true;
    bool times = true;
};

FatEntryChecks FatEntryChecksOf(const ScanSwitches& switches);
