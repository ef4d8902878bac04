// The $MFT detector of the deep search: consecutive system-file records that
// start with a $MFT record form a group; a closed group places a partition
// where the $MFT record's first LCN (or, for a group holding $MFTMirr too, the
// mirror's first LCN) puts it, and a $Bitmap record in the group bounds the
// partition's size.
#pragma once

#include "fs/ntfs/NtfsCandidateMaking.h"
#include "fs/ntfs/NtfsCandidateSet.h"
#include "fs/ntfs/NtfsLogFile.h"
#include "fs/ntfs/NtfsMetaFileInfo.h"
#include "fs/ntfs/NtfsMftRuns.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CNTFSRecordView;

// The lists the detector fills for the deep search, which owns them and
// builds the partitions' trees from the $MFT list and the log readers.
struct NtfsMftEvidence {
    static constexpr std::size_t kMaxEntries = 500000;

    NtfsMftEvidence();
    ~NtfsMftEvidence();
    NtfsMftEvidence(const NtfsMftEvidence&) = delete;
    NtfsMftEvidence& operator=(const NtfsMftEvidence&) = delete;

    std::vector<std::unique_ptr<CNTFSMftRuns>> mfts;           // one per $MFT record found
    std::vector<std::unique_ptr<CNTFSMftFileInfo>> mirrors;    // one per $MFTMirr record found
    // Groups closed with both records: {$MFT entry, $MFTMirr entry}.
    std::vector<std::pair<const CNTFSMftRuns*, const CNTFSMftFileInfo*>> pairs;
    // A reader (not yet read) for the $LogFile of each $MFT found.
    std::vector<std::pair<const CNTFSMftRuns*, std::unique_ptr<CNTFSLogFile>>> logReaders;
};

class CNTFSMftDetector {
public:
    // A group spans the records at M, M + 2, ... M + 16 (record numbers 0 to 8).
    static constexpr std::int64_t kGroupSpan = 16;

    CNTFSMftDetector(NtfsMftEvidence& evidence, NtfsCandidateSet& set, const NtfsDeviceGeometry& device)
        : evidence_(evidence), set_(set), updater_(set), device_(device) {}

    // Every sector that looks like a record, in ascending order; 1 when the
    // record joined the open group as its $MFT, $MFTMirr or $Bitmap (or
    // another system file).
    int AnalyzeRecord(std::int64_t sector, const CNTFSRecordView& view);
    // The view names $MFT or $MFTMirr and that list takes no more.
    bool IsListFull(const CNTFSRecordView& view) const;
    // Ends the open group as a record that does not continue it would; the
    // next record opens a new one.
    void CloseGroup();
    // Whether a group's $Bitmap record gives its cluster count (the scan's
    // metadata-detector switch; on by default).
    void SetBitmapNoted(bool on) { noteBitmap_ = on; }

private:
    void Reset();
    int AddMft(std::int64_t sector, const CNTFSRecordView& view);
    int AddMirror(std::int64_t sector, const CNTFSRecordView& view);
    void NoteBitmap(const CNTFSRecordView& view);
    void MirrorHypothesis();
    void MftHypothesis();
    void ApplyGeometry(CSearchedNTFSPartitionInfo& c) const;
    bool PairAgreesWith(const CSearchedNTFSPartitionInfo& c) const;

    NtfsMftEvidence& evidence_;
    NtfsCandidateSet& set_;
    CandidateFlagUpdater updater_;
    NtfsDeviceGeometry device_;
    // The open group: its $MFT sector M (-1 when none is open) and records.
    std::int64_t groupSector_ = -1;
    const CNTFSMftRuns* groupMft_ = nullptr;
    const CNTFSMftFileInfo* groupMirror_ = nullptr;
    std::int64_t groupBitmapClusters_ = -1;
    bool noteBitmap_ = true;
};
