#include "fs/fat/FatEntryChecks.h"

#include "engine/ScanSettings.h"

FatEntryChecks CurrentFatEntryChecks() {
    const ScanSettings& s = ScanSettings::Instance();
    return FatEntryChecks{s.checkFatEntryDates != 0, s.checkFatEntryTimes != 0};
}
