// Which optional plausibility checks the FAT directory-entry test applies; taken
// from the process-wide scan settings.
#pragma once

struct FatEntryChecks {
    bool dates = true;
    bool times = true;
};

FatEntryChecks CurrentFatEntryChecks();
