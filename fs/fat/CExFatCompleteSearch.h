// The exFAT deep search: sees every sector of a device once (an entry set
// starting near a block's end is read whole through the block's look-ahead),
// records boot sectors, FAT and up-case table starts and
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

class CExFatCompleteSearch final : public IPartitionDeepSearch {
public:
    // The device, the builder and the carved-file store.
    void Attach(const DeepSearchSetup& setup) override;
    int GetSearchedPartitions(std::vector<CSearchedPartitionInfo*>& partitions) override;
    void BeginSearch(const ScanContext& context) override {
        m_context.Use(context);
        m_evidence.SetLookup(context.carving.typeIdFromName);
    }
    void EndSearch() override;
    void AnalyzeBlock(const DeepBlock& block) override;
    void BuildPartitionTree(std::vector<CSearchedPartitionInfo*>& partitions) override;
    void AddLostFiles(std::vector<CSearchedPartitionInfo*>& partitions) override;
    int ResolveFileDataRuns(CFileNode* node, CSearchedPartitionInfo* partition) override;
    std::int64_t GetUncheckedFileCount() const override { return m_uncheckedFiles; }
    SearchKind GetFileSystemKind() override { return SearchKind::kExFat; }

    const ExFatCandidateSet& Candidates() const { return m_candidates; }

private:
    // Learns the sector size and the device size at the first block.
    bool Prepare(const DeepBlock& block);
    void Examine(std::int64_t sector, platform::Bytes bytes);
    void ProcessFragment(std::int64_t sector, std::unique_ptr<ExFatDirFragment> fragment);
    void AddLostNodes(std::int64_t sector, const ExFatDirFragment& fragment);

    ScanContextHold m_context;
    IStorageDevice* m_device = nullptr;
    IDirectoryTreeBuilder* m_builder = nullptr;
    CRawFileStore* m_store = nullptr;
    std::uint32_t m_sectorSize = 0;
    std::uint64_t m_deviceSectors = 0;
    ExFatEntrySetCollector m_collector;
    ExFatCandidateSet m_candidates;
    std::vector<CExFatPartitionEx*> m_final;
    DirEntryEvidenceList m_evidence;
    bool m_ended = false;
    std::int64_t m_uncheckedFiles = 0;  // of the last partitions built
    bool m_haveLostRoot = false;
    std::int64_t m_lostRootId = 0;
    std::int64_t m_nextLostId = -1;  // lost nodes count down from -2
};

// A new exFAT deep search (owned by the caller).
std::unique_ptr<ICompleteFileSystemSearchController> CreateExFatCompleteSearch();
