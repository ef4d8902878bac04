/*
 * Runs the registration functions of the NTFS, FAT and exFAT libraries in a fixed order, once per
 * process.
 */
#include "app/startup/RegisterFileSystems.h"

#include <mutex>

#include "fs/fat/ExFatVolumeAnalyzer.h"
#include "fs/fat/FatPropertyKinds.h"
#include "fs/fat/FatQuickSearches.h"
#include "fs/fat/FatVolumeAnalyzer.h"
#include "fs/ntfs/NtfsFileProperties.h"
#include "fs/ntfs/NtfsQuickSearch.h"
#include "fs/ntfs/NtfsVolumeAnalyzer.h"

void RegisterFileSystems() {
    static std::once_flag once;
    // A second thread that calls meanwhile waits here until all seven registrations are done.
    std::call_once(once, [] {
        RegisterNtfsPropertyKind();
        RegisterFatPropertyKinds();
        RegisterNtfsVolumeAnalyzer();
        RegisterFatVolumeAnalyzer();
        RegisterExFatVolumeAnalyzer();
        RegisterNtfsQuickSearch();
        RegisterFatQuickSearches();
    });
}
