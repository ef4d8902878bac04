// The process-wide switches and limits of a scan: raw search on or off, the
// file types it looks for, the largest carved file and how many are kept, the stop request, the
// checks of the FAT and NTFS deep searches and the label record used to name
// rebuilt partitions. Read by every search; written by the scan driver and
// the stop command. Never saved.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class ScanSettings {
public:
    static constexpr std::int64_t kDefaultMaxCarvedFileSize = 200000000;
    // Carved files one deep scan keeps: a disk whose every sector starts a
    // file would otherwise hold the program's whole memory.
    static constexpr std::int64_t kDefaultMaxCarvedFiles = 4000000;
    static constexpr int kFileTypeIdCount = 115;
    static constexpr unsigned char kNoDriveLetter = 255;

    // The single object, made with the defaults on first use.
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
    // Written by the user-interface thread, polled by the scan thread.
    std::atomic<int> stopRequested{0};
    std::int64_t maxCarvedFileSize = kDefaultMaxCarvedFileSize;
    std::int64_t maxCarvedFiles = kDefaultMaxCarvedFiles;
    std::vector<int> selectedTypeIds;  // 1 .. 115 in rising order
    std::string partitionLabel;
    unsigned char partitionDriveLetter = kNoDriveLetter;

    // Whether unreadable sectors of a disk read as zeros (on by default). The
    // disk devices below the engine keep the switch; these forward to it.
    static void SetZeroFillBadSectors(bool on);
    static bool GetZeroFillBadSectors();

    // Start of every scan: clears the stop request, starts the numbering of
    // made-up names again and takes `rawSearch` from key "ScanRaw" of
    // section "register" in `configFile` (default 1).
    void PrepareForScan(const std::filesystem::path& configFile);
    // The same with Config.dat in the configuration folder.
    void PrepareForScan();

    // The root name of the n-th (1-based) rebuilt partition of a file system
    // named `fileSystemName`, from the label record: "%s %d" with the default
    // record, else with the label and drive letter. A drive letter of 0 is
    // first turned into 255 (none).
    std::string FormatRebuiltPartitionName(std::string_view fileSystemName, int n);

    // Numbers of the names a scan makes up, counted over every target of one
    // scan (whose trees share one result view) and from the start again at
    // the next: lost folders "DIR<n>" from 0, rebuilt partitions from 1.
    int NextLostFolderNumber() { return lostFolders_.fetch_add(1); }
    int NextRebuiltPartitionNumber() { return rebuiltPartitions_.fetch_add(1) + 1; }
    void RestartNumbering();

private:
    std::atomic<int> lostFolders_{0};
    std::atomic<int> rebuiltPartitions_{0};
};
