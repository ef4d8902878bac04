// The quick search over an NTFS volume whose boot sector and $MFT are intact:
// reads the $MFT once in batches, turns every base record that is not a
// metadata file into a found-file node linked to its parent by record
// number, repairs zero-size deleted files from $LogFile, and marks the
// deleted files whose clusters other files now hold.
#pragma once

#include "engine/search/HeldClusterCheck.h"
#include "engine/search/IFileSystemSearchController.h"
#include "fs/ntfs/NtfsBootSector.h"
#include "fs/ntfs/NtfsLastUsedCluster.h"
#include "fs/ntfs/NtfsLayout.h"
#include "fs/ntfs/NtfsLogFile.h"
#include "fs/ntfs/NtfsMftRuns.h"
#include "platform/os/RefCounted.h"

#include <cstdint>
#include <memory>
#include <vector>

class CNTFSFileProperties;
class CSearchedPartitionInfo;
class IDirectoryTreeBuilder;
class IProgress;
class IStorageDevice;

// Codes of Search.
inline constexpr int kNtfsQuickMissingArgument = 0x650005;
inline constexpr int kNtfsQuickNoBootSector = 0x750015;
inline constexpr int kNtfsQuickNoMft = 0x800016;
inline constexpr int kNtfsQuickRootNotAdded = 0x8F0017;
inline constexpr int kNtfsQuickNoBuffer = 0x1C30004;

// Node ID of a reparse point, so that no child links to it.
inline constexpr std::int64_t kNtfsReparsePointId = -10;
// The volume's root folder record.
inline constexpr std::int64_t kNtfsRootRecord = 5;
// Sectors read per batch of the $MFT walk.
inline constexpr std::uint32_t kNtfsMftBatchSectors = 128;

class CNTFSQuickSearch : public IQuickFileSystemSearchController {
public:
    CNTFSQuickSearch();
    ~CNTFSQuickSearch() override;

    void SetTreeBuilder(IDirectoryTreeBuilder* builder) override { m_builder = builder; }
    void SetScanContext(const ScanContext& context) override { m_context.Use(context); }
    int GetSearchedPartitions(std::vector<CSearchedPartitionInfo*>& partitions) override;
    // device: the partition. 0 when the walk ran (or the builder's last error
    // word), else one of the codes above; nothing is added on an early failure.
    int Search(IStorageDevice* device, IProgress* progress) override;
    QuickRefusal Refusal() const override { return m_refusal; }

    // $MFT records whose sectors did not read.
    std::int64_t GetUnreadRecordCount() const override { return m_unreadRecords; }
    std::int64_t GetUncheckedFileCount() const override { return m_uncheckedFiles; }
    // The located $MFT of the last Search, and where the volume's clusters lie.
    const CNTFSMftRuns& GetMftRuns() const { return m_mftRuns; }
    NtfsVolumePlace GetVolumePlace() const;

private:
    int AddNTFSPartitionRoot(const char* label, std::int64_t clusterBaseSector, std::uint32_t spc);
    int WalkMft(std::uint32_t sectorsPerRecord);
    int ProcessMftBatch(ntfs::MutableBytes buffer, std::uint32_t sectorsInBuffer, std::uint32_t sectorsPerRecord,
                        std::int64_t sectorsBefore, const std::vector<std::int64_t>& sectorTable);
    void ProcessRecord(ntfs::MutableBytes image, std::int64_t recordNumber, std::int64_t recordSector,
                       std::uint32_t sectorsPerRecord, int& error, int& added);
    int AddNTFSNode(std::int64_t recordNumber, std::int64_t parent, platform::RefPtr<CNTFSFileProperties> properties,
                    int* error);
    void ReportNTFSProgress(std::int32_t kind, std::int64_t total, std::int64_t done, std::int32_t word);
    // Marks the deleted files whose clusters the volume's $Bitmap or other
    // files found now hold.
    void MarkHeldClusters();

    IDirectoryTreeBuilder* m_builder = nullptr;
    IStorageDevice* m_device = nullptr;
    IProgress* m_progress = nullptr;
    std::unique_ptr<CSearchedPartitionInfo> m_partition;
    CNTFSLogFile m_logFile;
    CNTFSDBR m_dbr;
    CNTFSMftRuns m_mftRuns;
    HeldClusterCheck m_held{0};  // every file the walk found, for MarkHeldClusters
    ScanContextHold m_context;
    std::uint32_t m_sectorSize = 512;
    std::uint32_t m_sectorsPerCluster = 1;
    std::int64_t m_clusterBaseSector = 0;
    std::int64_t m_unreadRecords = 0;
    std::int64_t m_uncheckedFiles = 0;
    QuickRefusal m_refusal = QuickRefusal::kNone;
};

// A new search, or null when there is no memory for it.
std::unique_ptr<IQuickFileSystemSearchController> CreateNTFSQuickSearch();
