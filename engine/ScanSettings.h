// The application's store of the user's and the installation's scan choices:
// raw search on or off, the file types it looks for, the largest carved file
// and how many are kept, the checks of the FAT and NTFS deep searches, the
// label record used to name rebuilt partitions and where the read-ahead
// starts. The application (the scan driver, qvscan) reads it to fill each
// scan's ScanContext; the scan itself never reads it. Never saved.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/search/ScanContext.h"

class ScanSettings {
public:
    static constexpr std::int64_t kDefaultMaxCarvedFileSize = ScanLimits::kDefaultMaxCarvedFileSize;
    static constexpr std::int64_t kDefaultMaxCarvedFiles = ScanLimits::kDefaultMaxCarvedFiles;
    static constexpr int kFileTypeIdCount = ScanSwitches::kFileTypeIdCount;
    static constexpr unsigned char kNoDriveLetter = ScanNaming::kNoDriveLetter;

    // The application's object, made with the defaults on first use.
    static ScanSettings& Instance();

    // Defaults; public so that tests can work on their own object.
    ScanSettings();
    ScanSettings(const ScanSettings&) = delete;
    ScanSettings& operator=(const ScanSettings&) = delete;

    int analyseBootSectors = 1;
    int checkFatEntryDates = 1;
    int checkFatEntryTimes = 1;
    int fatFirstCopyEvidence = 1;
    int fatSecondCopyEvidence = 1;
    int ntfsMetadataDetector = 1;
    int ntfsCandidateOptionA = 1;
    int ntfsCandidateOptionB = 0;
    int rawSearch = 1;
    std::int64_t maxCarvedFileSize = kDefaultMaxCarvedFileSize;
    std::int64_t maxCarvedFiles = kDefaultMaxCarvedFiles;
    std::vector<int> selectedTypeIds;  // 1 .. 115 in rising order
    std::string partitionLabel;
    unsigned char partitionDriveLetter = kNoDriveLetter;
    // The sector at which the deep pass's read-ahead starts.
    std::int64_t readAheadStartSector = 0;

    // Start of every scan: takes `rawSearch` from key "ScanRaw" of section
    // "register" in `configFile` (default 1) and the read-ahead start from
    // `systemConfigFile` (see ReadReadAheadStart).
    void PrepareForScan(const std::filesystem::path& configFile, const std::filesystem::path& systemConfigFile);
    // The same with the system settings file of the installation.
    void PrepareForScan(const std::filesystem::path& configFile);
    // The same with Config.dat in the configuration folder and config.ini
    // in the system settings folder.
    void PrepareForScan();

    // A context for one scan with these choices: a new stop flag and new
    // name counters; no progress sink and no carving services yet.
    ScanContext MakeScanContext() const;

    // Key "pos" of section "main" of the system settings file: the sector at
    // which the read-ahead starts; 0 when the file or key is missing or the
    // value is not a positive number.
    static std::int64_t ReadReadAheadStart(const std::filesystem::path& systemConfigFile);
    // The system settings file, config.ini in the system settings folder.
    static std::filesystem::path SystemConfigFile();
};
