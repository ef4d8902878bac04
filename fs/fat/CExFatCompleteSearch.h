// The exFAT deep search: sees every sector of a device once (two sectors
// behind the deep scan, so that an entry set starting near a sector's end is
// read whole), records boot sectors, FAT and up-case table starts and
// directory fragments, shows the entry sets at once as lost files under one
// "EXFAT" folder, and after the scan rebuilds the partitions the candidate
// set infers.
#pragma once

#include "engine/content/DirEntryEvidence.h"
#include "engine/search/IFileSystemSearchController.h"
#include "engine/search/ScanContext.h"
#include "fs/fat/ExFatCandidateSet.h"
#include "fs/fat/ExFatEntrySetCollector.h"

#include <cstdint>
#include <memory>
#include <vector>

class CExFatCompleteSearch final : public ICompleteFileSystemSearchController {
public:
    void SetTreeBuilder(IDirectoryTreeBuilder* builder) override { m_builder = builder; }
    int GetSearchedPartitions(std::vector<CSearchedPartitionInfo*>& partitions) override;
    void SetDevice(IStorageDevice* device) override { m_device = device; }
    void SetBatchSectors(int sectors) override { m_batchSectors = sectors > 0 ? sectors : 0; }
    void BeginSearch(const ScanContext& context) override {
        m_context.Use(context);
        m_evidence.SetLookup(context.carving.typeIdFromName);
    }
    void EndSearch() override;
    int AnalyzeSectors(std::int64_t first, std::int64_t count) override;
    void SetRawFileStore(CRawFileStore* store) override { m_store = store; }
    void BuildPartitionTree(std::vector<CSearchedPartitionInfo*>& partitions) override;
    void AddLostFiles(std::vector<CSearchedPartitionInfo*>& partitions) override;
    int QueryFile(CFileNode*, CSearchedPartitionInfo*) override { return 0; }
    int ResolveFileDataRuns(CFileNode* node, CSearchedPartitionInfo* partition) override;
    int SaveSearchState(IRSData*) override { return 0; }
    int LoadSearchState(IRSData*) override { return 0; }
    SearchKind GetFileSystemKind() override { return SearchKind::kExFat; }

    const ExFatCandidateSet& Candidates() const { return m_candidates; }

private:
    bool PrepareBatch(std::int64_t first, std::int64_t count);
    void Examine(std::int64_t sector, platform::Bytes bytes);
    void ProcessFragment(std::int64_t sector, std::unique_ptr<ExFatDirFragment> fragment);
    void AddLostNodes(std::int64_t sector, const ExFatDirFragment& fragment);

    ScanContextHold m_context;
    IStorageDevice* m_device = nullptr;
    IDirectoryTreeBuilder* m_builder = nullptr;
    CRawFileStore* m_store = nullptr;
    std::int64_t m_batchSectors = 0;
    std::uint32_t m_sectorSize = 0;
    std::uint64_t m_deviceSectors = 0;
    std::vector<std::uint8_t> m_buffer;
    std::int64_t m_held = 0;           // sectors in the buffer from the last read
    std::int64_t m_nextExamined = -2;  // the first sector not yet examined
    ExFatEntrySetCollector m_collector;
    ExFatCandidateSet m_candidates;
    std::vector<CExFatPartitionEx*> m_final;
    DirEntryEvidenceList m_evidence;
    bool m_ended = false;
    bool m_haveLostRoot = false;
    std::int64_t m_lostRootId = 0;
    std::int64_t m_nextLostId = -1;  // lost nodes count down from -2
};

// A new exFAT deep search (owned by the caller).
std::unique_ptr<ICompleteFileSystemSearchController> CreateExFatCompleteSearch();
