// The NTFS part of the deep scan. Every sector of every block goes through
// one chain: a boot sector or a $LogFile restart page, else an index buffer
// ("INDX"); then a file record ("FILE"); then the $AttrDef and $UpCase image
// tests. From that evidence it proposes candidate partitions, notes every
// record's sector and shows the records at once under an "NTFS" root. After
// the scan it scores and thins the candidates, and rebuilds the folder tree
// of each chosen partition from the noted records.
//
// Everything a scan learns (sector size, the partition counter) belongs to this object, so two searches never share
// state. Candidates belong to it until it is deleted (the engine's rule).
#pragma once

#include "engine/CFileNode.h"
#include "engine/search/IFileSystemSearchController.h"
#include "engine/search/ScanContext.h"
#include "fs/ntfs/NtfsDeepEvidence.h"
#include "fs/ntfs/NtfsRecordEvidence.h"

#include <cstdint>
#include <memory>
#include <vector>

class CNTFSMftRuns;

class CNTFSSearchController final : public IPartitionDeepSearch {
public:
    // Above this many candidates, those past the first kKeptUnscored with a
    // score of at most kThinScore are dropped.
    static constexpr std::size_t kKeptUnscored = 1000;
    static constexpr std::int64_t kThinScore = 10;
    // From this many candidates on, those seen only through an index buffer,
    // never confirmed and matching no carved file are dropped.
    static constexpr std::size_t kManyCandidates = 50;

    CNTFSSearchController();
    ~CNTFSSearchController() override;

    // The device, the builder and the carved-file store.
    void Attach(const DeepSearchSetup& setup) override;
    // Every held candidate, in set order (borrowed).
    int GetSearchedPartitions(std::vector<CSearchedPartitionInfo*>& partitions) override;
    void BeginSearch(const ScanContext& context) override;
    void EndSearch() override;
    void AnalyzeBlock(const DeepBlock& block) override;
    void BuildPartitionTree(std::vector<CSearchedPartitionInfo*>& partitions) override;
    void AddLostFiles(std::vector<CSearchedPartitionInfo*>& partitions) override;
    int ResolveFileDataRuns(CFileNode* node, CSearchedPartitionInfo* partition) override;
    std::int64_t GetUncheckedFileCount() const override { return m_uncheckedFiles; }
    SearchKind GetFileSystemKind() override { return SearchKind::kNtfs; }

    // The rebuilt tree of a candidate of this search, named as the n-th
    // partition, without a builder (null for another candidate).
    FileNodeTreePtr MakePartitionTree(CSearchedPartitionInfo* partition, int n);

    // What the scan learnt (null before BeginSearch).
    const NtfsDeepEvidence* Evidence() const { return m_evidence.get(); }
    const NtfsRecordEvidence* Records() const { return m_records.get(); }

private:
    void MakeEvidence(const NtfsDeviceGeometry& device);
    void AddScannedNode(ntfs::Bytes record, std::int64_t sector);
    void ThinCandidates();
    // Each candidate with a $MFT found where it puts it learns the last
    // sector its volume uses, from that volume's $Bitmap.
    void NoteLastUsedSectors();
    // Marks the deleted files of a rebuilt partition's tree whose clusters its
    // $Bitmap (when one of its $MFTs gives it) or other files of the tree hold.
    void MarkHeldClusters(const CFileNode& root, CSearchedPartitionInfo* partition);
    void AddNtfsCarvedFiles(CSearchedPartitionInfo* partition);
    bool IsInPartitionMft(const CFileNode& node, const CSearchedNTFSPartitionInfo& partition);
    int RereadRecord(CFileNode& node, const CSearchedNTFSPartitionInfo& partition);

    ScanContextHold m_context;
    IDirectoryTreeBuilder* m_builder = nullptr;
    IStorageDevice* m_device = nullptr;
    CRawFileStore* m_store = nullptr;
    std::uint32_t m_sectorSize = 512;
    bool m_addNodes = true;
    bool m_ended = false;
    std::int64_t m_uncheckedFiles = 0;  // of the last partition built
    std::unique_ptr<NtfsDeepEvidence> m_evidence;
    std::unique_ptr<NtfsRecordEvidence> m_records;
    // The $MFT entries of the partition last asked about by ResolveFileDataRuns.
    const CSearchedPartitionInfo* m_cachedPartition = nullptr;
    std::vector<const CNTFSMftRuns*> m_cachedMfts;
};

// A new NTFS deep search (owned by the caller).
std::unique_ptr<ICompleteFileSystemSearchController> CreateNTFSSearchController();
