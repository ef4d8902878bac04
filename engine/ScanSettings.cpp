/*
 * Loads scan choices from two settings files and copies them into a ScanContext for one scan.
 * PrepareForScan has to run before MakeScanContext, because the context takes the values as they
 * are at that moment and later changes here do not reach its limits and switches.
 */
#include "engine/ScanSettings.h"

#include <charconv>

#include "platform/os/Paths.h"
#include "platform/os/Profile.h"

ScanSettings& ScanSettings::Instance() {
    static ScanSettings settings;
    return settings;
}

// The type list comes from a default ScanSwitches, so the two classes share one default selection.
ScanSettings::ScanSettings() : selectedTypeIds(ScanSwitches().selectedTypeIds) {}

void ScanSettings::PrepareForScan(const std::filesystem::path& configFile,
                                  const std::filesystem::path& systemConfigFile) {
    rawSearch = platform::ProfileGetInt(configFile, "register", "ScanRaw", 1);
    readAheadStartSector = ReadReadAheadStart(systemConfigFile);
}

void ScanSettings::PrepareForScan(const std::filesystem::path& configFile) {
    PrepareForScan(configFile, SystemConfigFile());
}

void ScanSettings::PrepareForScan() { PrepareForScan(platform::ConfigDir() / "Config.dat", SystemConfigFile()); }

std::filesystem::path ScanSettings::SystemConfigFile() { return platform::EtcDir() / "config.ini"; }

ScanContext ScanSettings::MakeScanContext() const {
    ScanContext context;
    context.limits.maxCarvedFileSize = maxCarvedFileSize;
    context.limits.maxCarvedFiles = maxCarvedFiles;
    context.limits.readAheadStartSector = readAheadStartSector;
    ScanSwitches& s = context.switches;
    s.rawSearch = rawSearch != 0;
    s.selectedTypeIds = selectedTypeIds;
    s.analyseBootSectors = analyseBootSectors != 0;
    s.checkFatEntryDates = checkFatEntryDates != 0;
    s.checkFatEntryTimes = checkFatEntryTimes != 0;
    s.fatFirstCopyEvidence = fatFirstCopyEvidence != 0;
    s.fatSecondCopyEvidence = fatSecondCopyEvidence != 0;
    s.ntfsMetadataDetector = ntfsMetadataDetector != 0;
    s.ntfsCandidateOptionA = ntfsCandidateOptionA;
    s.ntfsCandidateOptionB = ntfsCandidateOptionB;
    // Each context gets its own naming object, so names counted in one scan do not carry over to
    // the next.
    context.naming = std::make_shared<ScanNaming>(partitionLabel, partitionDriveLetter);
    return context;
}

std::int64_t ScanSettings::ReadReadAheadStart(const std::filesystem::path& systemConfigFile) {
    const std::string text = platform::ProfileGetString(systemConfigFile, "main", "pos");
    std::int64_t value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin != end && (*begin == ' ' || *begin == '\t')) ++begin;
    // std::from_chars accepts no leading blanks or plus sign, so both are skipped by hand.
    if (begin != end && *begin == '+') ++begin;
    const auto result = std::from_chars(begin, end, value);
    // Text after the digits is ignored: " +2048 x" gives 2048. No digits, a value too large for 64
    // bits, zero and a negative number all give 0.
    return result.ec == std::errc() && value > 0 ? value : 0;
}
