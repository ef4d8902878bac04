/*
 * Turns runs of neighbouring system-file records into partition candidates. Records arrive by
 * ascending sector; a $MFT record opens a group, and later ones join it while their record number
 * fits their distance from it. The first record that does not fit closes the group, and only then
 * are hypotheses made, from the $MFT, mirror and $Bitmap facts gathered so far. The evidence lists
 * own the loaded entries, while the group merely points into them. After the last record
 * CloseGroup must be called, or the open group yields no candidate.
 */
#include "fs/ntfs/NtfsMftDetector.h"

#include "fs/ntfs/NtfsDataRuns.h"
#include "fs/ntfs/NtfsLogFile.h"
#include "fs/ntfs/NtfsMetadataFiles.h"
#include "fs/ntfs/NtfsMftRuns.h"
#include "fs/ntfs/NtfsRecord.h"

#include <algorithm>

namespace {

constexpr std::int64_t kMftNumber = 0;
constexpr std::int64_t kMftMirrNumber = 1;
constexpr std::int64_t kBitmapNumber = 6;

}  // namespace

NtfsMftEvidence::NtfsMftEvidence() = default;
NtfsMftEvidence::~NtfsMftEvidence() = default;

// Only $MFT and $MFTMirr records are kept in lists, so a record of another system file answers
// false here.
bool CNTFSMftDetector::IsListFull(const CNTFSRecordView& view) const {
    const std::int64_t number = GetNTFSMetadataFileNumber(view);
    return (number == kMftNumber && evidence_.mfts.size() >= NtfsMftEvidence::kMaxEntries) ||
           (number == kMftMirrNumber && evidence_.mirrors.size() >= NtfsMftEvidence::kMaxEntries);
}

int CNTFSMftDetector::AnalyzeRecord(std::int64_t sector, const CNTFSRecordView& view) {
    const bool open = groupSector_ != -1;
    // Stays -1 when no group is open or the sector does not lie past the group's start; either way
    // the record cannot continue a group.
    const std::int64_t distance = open && sector > groupSector_ ? sector - groupSector_ : -1;
    // The second half of a record of the group.
    if (!view.IsValid() && distance >= 1 && distance < kGroupSpan && distance % 2 == 1) return 0;
    const std::int64_t number = view.IsValid() ? GetNTFSMetadataFileNumber(view) : -1;
    // Two sectors per record tie the number to the distance: with the group at sector 1000, a
    // record at 1012 must be number 6, $Bitmap. Another name there closes the group.
    if (number == -1 || distance < 0 || distance > kGroupSpan || number != distance / 2) {
        CloseGroup();
    }
    if (number == kMftNumber) return AddMft(sector, view);
    if (groupSector_ == -1) return 0;  // no group to add to
    if (number == kMftMirrNumber) return AddMirror(sector, view);
    if (number == kBitmapNumber) NoteBitmap(view);
    return number == -1 ? 0 : 1;
}

int CNTFSMftDetector::AddMft(std::int64_t sector, const CNTFSRecordView& view) {
    if (groupSector_ != -1) CloseGroup();  // a $MFT record right behind the last one
    groupSector_ = sector;
    // With a full list the group stays open without a $MFT entry: later records are still matched
    // against its sector, but closing it makes no hypothesis.
    if (evidence_.mfts.size() >= NtfsMftEvidence::kMaxEntries) return 0;
    auto runs = CreateNTFSMftRuns(view, sector);
    if (!runs) {
        CloseGroup();
        return 0;
    }
    groupMft_ = runs.get();
    // The raw pointer stays valid after the move below and when the list grows, because only the
    // unique_ptr moves, not the object.
    evidence_.logReaders.emplace_back(runs.get(), std::make_unique<CNTFSLogFile>());
    evidence_.mfts.push_back(std::move(runs));
    return 1;
}

int CNTFSMftDetector::AddMirror(std::int64_t sector, const CNTFSRecordView& view) {
    if (evidence_.mirrors.size() >= NtfsMftEvidence::kMaxEntries) return 0;
    auto mirror = CreateNTFSMftFileInfo(view, sector);
    if (!mirror) {
        CloseGroup();
        return 0;
    }
    groupMirror_ = mirror.get();
    evidence_.mirrors.push_back(std::move(mirror));
    return 1;
}

void CNTFSMftDetector::NoteBitmap(const CNTFSRecordView& view) {
    if (!noteBitmap_) return;
    CNTFSRunList runs;
    std::int64_t dataSize = 0, clusters = 0;
    if (!DecodeNTFSRecordDataRuns(view, runs, false, &dataSize)) return;
    // A bitmap without size or clusters says nothing about the volume. Otherwise 4096 bytes stand
    // for 32768 clusters; as whole bytes may cover more clusters than exist, the result serves as
    // an upper bound.
    if (dataSize <= 0 || runs.GetTotalClusters() < 1) return;
    // One bit per cluster.
    if (!__builtin_mul_overflow(dataSize, std::int64_t{8}, &clusters)) groupBitmapClusters_ = clusters;
}

void CNTFSMftDetector::Reset() {
    groupSector_ = -1;
    groupMft_ = nullptr;
    groupMirror_ = nullptr;
    groupBitmapClusters_ = -1;
}

void CNTFSMftDetector::CloseGroup() {
    if (groupMft_ && !groupMirror_) MftHypothesis();
    if (groupMft_ && groupMirror_) {
        MirrorHypothesis();
        // Added after the hypothesis, so that PairAgreesWith compares this group only with pairs
        // closed earlier. Reset comes last because the hypotheses read the group's fields.
        evidence_.pairs.emplace_back(groupMft_, groupMirror_);
    }
    Reset();
}

void CNTFSMftDetector::ApplyGeometry(CSearchedNTFSPartitionInfo& c) const {
    if (c.mftStartSector == -1) c.mftStartSector = groupSector_;
    const std::int64_t spc = c.GetSectorsPerCluster();
    std::int64_t sectors = 0;
    // Without a primary boot sector, the bitmap may fill in an unknown (negative) cluster count or
    // lower a known one, but never raise it: 100000 clusters against a bitmap of 65536 become
    // 65536, or 524288 sectors at 8 per cluster.
    if (!c.HasFlag(kNtfsPrimaryBootSector) && groupBitmapClusters_ > 0) {
        c.clusterCount = c.clusterCount < 0 ? groupBitmapClusters_ : std::min(c.clusterCount, groupBitmapClusters_);
        if (!__builtin_mul_overflow(c.clusterCount, spc, &sectors)) c.SetTotalSectors(sectors);
    }
    if (groupBitmapClusters_ > 0 && !__builtin_mul_overflow(groupBitmapClusters_, spc, &sectors))
        c.bitmapSectors = sectors;
}

// Computes where the $MFT record says its own table starts and looks for an earlier pair there.
// With base 2048, first LCN 786432 and 8 sectors per cluster, that is sector 6293504. An overflow
// counts as no agreement.
bool CNTFSMftDetector::PairAgreesWith(const CSearchedNTFSPartitionInfo& c) const {
    std::int64_t offset = 0, mftSector = 0;
    if (__builtin_mul_overflow(groupMft_->GetFirstLcn(), std::int64_t{groupMft_->GetSectorsPerCluster()}, &offset) ||
        __builtin_add_overflow(c.GetClusterBaseSector(), offset, &mftSector))
        return false;
    return std::any_of(evidence_.pairs.begin(), evidence_.pairs.end(),
                       [mftSector](const auto& pair) { return pair.first->GetRecordSector() == mftSector; });
}

// Reads the group as the copy at the mirror's LCN. This reading only strengthens candidates
// already in the set; it never inserts one, and when it finds nothing to merge with, the group is
// read as the $MFT itself.
void CNTFSMftDetector::MirrorHypothesis() {
    const std::int64_t mirrorLcn = groupMirror_->GetFirstLcn();
    auto c = mirrorLcn == -1 ? nullptr
                             : CreateCandidateFromUnit(groupSector_, mirrorLcn, groupMft_->GetSectorsPerCluster(),
                                                       kNtfsMftAtMirrorLcn, device_);
    if (!c) {
        MftHypothesis();
        return;
    }
    ApplyGeometry(*c);
    if (PairAgreesWith(*c)) {
        // The real $MFT and its mirror agree on this start.
        set_.ForEachEqual(*c, [](CSearchedNTFSPartitionInfo& e) {
            e.evidenceFlags = (e.evidenceFlags & ~kNtfsMftAtOwnLcn) | kNtfsMftAndMirrorAgree;
        });
        return;
    }
    if (updater_.Merge(*c, kNtfsMftAtMirrorLcn, 0))
        set_.ForEachEqual(*c, [this](CSearchedNTFSPartitionInfo& e) { ApplyGeometry(e); });
    else
        MftHypothesis();
}

void CNTFSMftDetector::MftHypothesis() {
    auto c = CreateCandidateFromUnit(groupSector_, groupMft_->GetFirstLcn(), groupMft_->GetSectorsPerCluster(),
                                     kNtfsMftAtOwnLcn, device_);
    if (!c) return;
    // Applied before merging, so that the candidate already has its $MFT sector and bitmap bound
    // if it has to be inserted below.
    ApplyGeometry(*c);
    if (updater_.Merge(*c, kNtfsMftAtOwnLcn, 0))
        set_.ForEachEqual(*c, [this](CSearchedNTFSPartitionInfo& e) { ApplyGeometry(e); });
    else
        set_.Insert(std::move(c));
}
