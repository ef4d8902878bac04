// The deep-scan controller: reads every sector of a target once, in 4 MiB
// blocks through the read-ahead device, hands each block's view (its bytes
// and the next block's, see DeepBlock) to every registered deep search in turn, then lets the tree builder choose among the candidate
// partitions the searches found, has each chosen partition's search build its
// tree and place the carved files in its free clusters, and files the carved
// files in a tree of their own when no partition was chosen.
//
// Each target gets its own builder, kept for the life of the controller
// because the result browser shows its nodes; its searches and carved-file
// store live only for the target's scan.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/FileSystemTypes.h"
#include "engine/controller/IRecoveryController.h"
#include "engine/search/ScanContext.h"

struct ReadDamage;

class CRawFileStore;
class CSearchedPartitionInfo;
class CStorageDeviceWithCache;
class DeepScanProgress;
class ICompleteFileSystemSearchController;
class IDirectoryTreeBuilder;

// Codes returned by the deep scan.
inline constexpr int kErrorDeepMissingArgument = 0x360005;
inline constexpr int kErrorDeepBuilderCreate = 0x1570004;
inline constexpr int kErrorDeepBuilderInit = 0x15C0002;
inline constexpr int kErrorNoDeepSearch = 0x14D0010;
inline constexpr int kErrorSectorScanNoProgress = 0xE50005;
inline constexpr int kErrorSectorScanNegativeEnd = 0xEA0011;

// Bytes per block of the deep scan.
inline constexpr std::int64_t kDeepBlockBytes = 0x400000;

class CCompleteRecoveryController final : public IRecoveryController {
public:
    using DeepSearches = std::vector<std::unique_ptr<ICompleteFileSystemSearchController>>;
    // Makes the searches of one target's scan, in the order of analysis.
    using SearchMaker = std::function<DeepSearches()>;

    // With the searches registered in the deep-search registry (the
    // signature search when the context's switch says so).
    CCompleteRecoveryController();
    explicit CCompleteRecoveryController(SearchMaker makeSearches);
    ~CCompleteRecoveryController() override;

    int GetScanType() override { return kScanDeep; }
    // Keeps the filter and prepares the first scan's carved-file store: 1,
    // or 0 for a null filter.
    int SetRecoveryFilter(IRecoveryFilter* filter) override;
    int DoScan(IStorageDevice* device, IProgress* progress, IDirectoryTree* tree, const char* name,
               int option) override;
    void Release() override { delete this; }
    void SetFileSystemType(FileSystemTypeCode fileSystemType, const char* name) override;
    // While a scan is paused: the geometry of the candidate partition that
    // holds the node (resolving its runs first); otherwise the node's own
    // answer, or 0 when no scan is running.
    int GetFilePartitionInfo(CFileNode* node, std::int64_t* clusterBase, std::int32_t* sectorsPerCluster) override;
    // Sets the scan's stop flag so that no results are built after the
    // sector scan.
    void Stop() override;
    // Before the first DoScan; every target's scan works with a copy that
    // shares its stop flag and name counters. A Stop given before it holds.
    void SetScanContext(const ScanContext& context) override;

    // Called with every chosen partition before its tree is built (tools).
    void SetPartitionObserver(std::function<void(const CSearchedPartitionInfo&)> observe) {
        observePartition_ = std::move(observe);
    }

    // What the scans of this controller left out and say so in the results
    // (the carved-file limit, unreadable areas met, each rebuilt volume's
    // deleted files not checked against its allocation map), one line each;
    // also written to the log.
    const std::vector<std::string>& GetNotes() const { return notes_; }
    // The deleted files of every rebuilt volume that could not be checked
    // against the volume's allocation map: they may hold other files' data.
    std::int64_t GetUncheckedFileCount() const { return uncheckedFiles_; }
    // The same limits as counts, for the results page to say in its language.
    std::vector<CarvedFileLimitNote> GetCarvedFileLimits() const override { return limits_; }

    // The files carved so far by the running scan (its store's records), 0
    // when none runs; asked by a progress sink on the scan thread.
    std::int64_t CarvedSoFar();

    // Sectors per block for a device of this sector size (0 reads as 512).
    static std::int64_t BlockSectors(std::uint32_t sectorSize);
    // Whether the node's runs and record lie in the partition and its size
    // fits the partition's cluster size.
    static bool IsNodeInPartition(const CSearchedPartitionInfo& partition, const CFileNode& node);

private:
    // What one target's scan uses; the searches go when the scan ends.
    struct Scan;

    int SectorScan(Scan& scan, std::int64_t lastSector);
    void FinishScan(Scan& scan);
    // `weighed`: the carved-file trees were made, and weighed the left-out
    // files; else every one left out counts.
    void NoteCarvedFileLimit(const CRawFileStore& store, bool weighed);
    // Says how many sectors did not read during the scan, and how many it
    // stepped over beside them.
    void NoteUnreadableAreas(const ReadDamage& met);
    // Says where a disk that stopped answering ended the scan.
    void NoteSilentDisk(std::int64_t scanned, std::int64_t total);
    // After a stop: says the sectors [readEnd, blockEnd) of a block searched
    // that a failing read the stop cut left unread, unless the disk's map
    // holds them (its own note says them then).
    void NoteStopCutRead(CStorageDeviceWithCache& cache, std::int64_t readEnd, std::int64_t blockEnd);
    // Says how many deleted files of the volume starting at `volumeStart`
    // its allocation map could not check; nothing for none.
    void NoteUncheckedFiles(std::int64_t files, std::int64_t volumeStart);
    int PartitionInfoWhileParked(CFileNode* node, std::int64_t* clusterBase, std::int32_t* sectorsPerCluster);

    SearchMaker makeSearches_;
    std::function<void(const CSearchedPartitionInfo&)> observePartition_;
    IRecoveryFilter* filter_ = nullptr;
    FileSystemTypeCode fileSystemType_ = FsType::kUnknown;
    std::string name_;
    // Set on the scan thread, its stop flag abandoned from any thread.
    std::mutex contextLock_;
    ScanContext context_;
    std::vector<std::string> notes_;
    std::vector<CarvedFileLimitNote> limits_;
    std::int64_t uncheckedFiles_ = 0;
    // Made by SetRecoveryFilter for the next scan; every later scan makes its
    // own, so no target is given a store another target has freed.
    std::unique_ptr<CRawFileStore> nextStore_;
    // Builders of every target scanned, released with the controller.
    std::vector<platform::ReleasedPtr<IDirectoryTreeBuilder>> builders_;
    // The running scan, published for the writer's threads; changed and read
    // under scanLock_, and looked into only while its scan thread is parked.
    std::mutex scanLock_;
    Scan* running_ = nullptr;
};
