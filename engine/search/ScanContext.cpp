/*
 * Holds the parts of a scan's context that need more than a header line: the default type
 * selection, the names of rebuilt partitions, and the pause and stop test.
 */
#include "engine/search/ScanContext.h"

#include <cstdio>

#include "engine/scan/IProgress.h"
#include "engine/search/CRawFileStore.h"
#include "platform/os/Text.h"

ScanSwitches::ScanSwitches() {
    selectedTypeIds.reserve(kFileTypeIdCount);
    for (int id = 1; id <= kFileTypeIdCount; ++id) selectedTypeIds.push_back(id);
}

ScanNaming::ScanNaming(std::string label, unsigned char driveLetter)
    : label_(std::move(label)), driveLetter_(driveLetter == 0 ? kNoDriveLetter : driveLetter) {}

std::string ScanNaming::FormatRebuiltPartitionName(std::string_view fileSystemName, int n) const {
    const std::string fs(fileSystemName);
    const bool hasLetter = driveLetter_ != kNoDriveLetter;
    const char letter = static_cast<char>(driveLetter_);
    char buffer[256];
    // For letter C, label Data, NTFS and 2 the four forms are "C:(Data - NTFS 2)", "Data(NTFS 2)",
    // "C:(NTFS 2)" and "NTFS 2".
    if (hasLetter && !label_.empty())
        std::snprintf(buffer, sizeof buffer, "%c:(%s - %s %d)", letter, label_.c_str(), fs.c_str(), n);
    else if (!label_.empty())
        std::snprintf(buffer, sizeof buffer, "%s(%s %d)", label_.c_str(), fs.c_str(), n);
    else if (hasLetter)
        std::snprintf(buffer, sizeof buffer, "%c:(%s %d)", letter, fs.c_str(), n);
    else
        std::snprintf(buffer, sizeof buffer, "%s %d", fs.c_str(), n);
    // The name lives in a 255-character field: cut at a character boundary.
    return platform::CutUtf8(buffer, 254);
}

bool ScanContext::GoOn() const {
    // Tested before the sink, so a stopped scan does not wait out a pause; the flag is read again
    // at the end because it may be set during that wait.
    if (stop->IsStopped()) return false;
    if (progress && !progress->GoOnAfterPause()) stop->RequestStop();
    return !stop->IsStopped();
}

// The limit is written in two headers; changing only one breaks the build here.
static_assert(ScanLimits::kDefaultMaxCarvedFiles == CRawFileStore::kDefaultLimit);
