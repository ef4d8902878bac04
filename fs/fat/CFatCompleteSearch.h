// The FAT part of the deep scan. While the sectors pass it recognises FAT
// boot sectors, the first sectors of FAT copies and directory sectors; from
// them it proposes candidate partitions, keeps a map of every directory
// sector it saw and shows the entries it meets under a "FAT32" root. After
// the scan it rebuilds the folder tree of each chosen partition from that
// map and lets the carved files in its free clusters be added. The walks
// read the folders the scan saw from the bytes it kept of them where the
// disk no longer gives them (it stopped answering); a FAT that does not read
// then leaves the files' places guessed from their first clusters.
//
// Candidates are dropped and scored by EndSearch, never before: candidates
// asked for during a pause are all still alive and unscored. They belong to
// this search until it is deleted (the engine's rule for candidates).
#pragma once

#include "engine/CFileNode.h"
#include "engine/content/DirEntryEvidence.h"
#include "engine/search/IFileSystemSearchController.h"
#include "engine/search/ScanContext.h"
#include "fs/fat/FatDirSectorAnalysis.h"
#include "fs/fat/FatDirectoryHints.h"
#include "fs/fat/FatKeptSectors.h"
#include "fs/fat/FatPartitionCandidates.h"

#include <cstdint>
#include <memory>
#include <vector>


class CFatCompleteSearch final : public IPartitionDeepSearch, private CFatFolderAnalyzeCB {
public:
    CFatCompleteSearch();
    ~CFatCompleteSearch() override;

    // The device, the builder and the carved-file store.
    void Attach(const DeepSearchSetup& setup) override;
    // Appends every held candidate (borrowed). After EndSearch only those
    // that evidence confirmed, scored; before it, all of them as they are.
    int GetSearchedPartitions(std::vector<CSearchedPartitionInfo*>& partitions) override;
    // Announces the "FAT32" root of the entries shown during the scan (once).
    void BeginSearch(const ScanContext& context) override;
    void EndSearch() override;
    void AnalyzeBlock(const DeepBlock& block) override;
    void BuildPartitionTree(std::vector<CSearchedPartitionInfo*>& partitions) override;
    void AddLostFiles(std::vector<CSearchedPartitionInfo*>& partitions) override;
    // Before the end of the search: gives a found file one run from its start
    // cluster covering its size. 1 in every case.
    int ResolveFileDataRuns(CFileNode* node, CSearchedPartitionInfo* partition) override;
    std::int64_t GetUncheckedFileCount() const override { return m_uncheckedFiles; }
    SearchKind GetFileSystemKind() override { return SearchKind::kFat; }

    static bool IsSupportedFatType(FileSystemTypeCode type) { return IsFatTypeCode(type); }

    const FatDirectoryClusterMap& DirectoryRecords() const { return m_records; }
    const FatPartitionCandidates& Candidates() const { return m_candidates; }

private:
    void OnDirEntry(FatDirSectorAnalysis& analysis, const CFATDirEntry& entry, std::int32_t longNameStart,
                    std::int32_t index, std::int32_t dotsSeen, void* user) override;
    void AnalyzeSector(std::int64_t sector, platform::Bytes bytes);
    void AnalyzeDirectorySector(std::int64_t sector, platform::Bytes bytes);
    void HandOver(std::vector<FileNodePtr>& nodes);
    void AddEntryEvidence(std::int64_t sector, platform::Bytes bytes);

    ScanContextHold m_context;
    IDirectoryTreeBuilder* m_builder = nullptr;
    IStorageDevice* m_device = nullptr;
    CRawFileStore* m_store = nullptr;
    std::uint32_t m_sectorSize = 512;
    bool m_handOver = true;
    bool m_ended = false;
    bool m_rootAnnounced = false;
    // The folder the entries of a sector without dot entries are shown in.
    std::uint32_t m_currentDirCluster = FatDirectorySectorRecord::kNoCluster;
    FatPartitionCandidates m_candidates;
    FatDirectoryClusterMap m_records;
    // The bytes of the directory sectors of m_records (bounded): the walks
    // read them when the disk no longer gives them.
    FatKeptSectors m_kept;
    DirEntryEvidenceList m_evidence;
    // Clusters of the last partition walk that found files occupy.
    std::vector<bool> m_clusterBitmap;
    std::int64_t m_uncheckedFiles = 0;  // of the last partition built
};

std::unique_ptr<ICompleteFileSystemSearchController> CreateFatCompleteSearch();
