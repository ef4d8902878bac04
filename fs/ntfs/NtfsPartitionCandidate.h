// A lost NTFS partition the deep search believes in: it starts at the cluster-
// base sector with the given cluster size, and carries the evidence flags and
// metadata-file hits that the evidence score weighs.
#pragma once

#include "engine/search/CSearchedPartitionInfo.h"

#include <cstdint>

// What has been seen that places a partition at a candidate's start.
enum NtfsEvidenceFlag : std::int32_t {
    kNtfsPrimaryBootSector = 1,    // a boot sector lies at the start
    kNtfsBackupBootSector = 2,     // a boot sector lies at start + total sectors
    kNtfsMftAndMirrorAgree = 4,    // a $MFT group and its $MFTMirr group agree
    kNtfsMftAtOwnLcn = 8,          // a $MFT group lies where its own first LCN puts it
    kNtfsMftAtMirrorLcn = 16,      // a $MFT + $MFTMirr group lies where the mirror's LCN puts it
    kNtfsIndexBuffer = 32,         // a folder's index buffer lies where its allocation puts it
    kNtfsFirstRestartPage = 64,    // a first $LogFile restart page lies where a $LogFile record puts it
    kNtfsSecondRestartPage = 128,  // the same of a second restart page
};

class CSearchedNTFSPartitionInfo : public CSearchedPartitionInfo {
public:
    // Bytes of the NTFS fields saved after the base record.
    static constexpr std::uint32_t kOwnRecordSize = 8 + 4 * 4 + 9 * 8;

    explicit CSearchedNTFSPartitionInfo(std::int32_t bytesPerSector = 512);

    SearchKind GetKind() const override { return SearchKind::kNtfs; }
    // Both boot sectors, or a $MFT group where its own or its mirror's LCN
    // puts it.
    bool HasOwnStartEvidence() const override {
        return (HasFlag(kNtfsPrimaryBootSector) && HasFlag(kNtfsBackupBootSector)) ||
               HasFlag(kNtfsMftAndMirrorAgree) || HasFlag(kNtfsMftAtOwnLcn);
    }
    // From the volume's $Bitmap and $MFT when the search could read them
    // (not saved).
    std::int64_t LastUsedSector() const override { return lastUsedSector; }
    // The base record, then the NTFS fields in declaration order.
    int Save(IRSData* stream) const override;
    int Load(IRSData* stream) override;

    bool HasFlag(std::int32_t flag) const { return (evidenceFlags & flag) != 0; }

    std::int64_t volumeSerialNumber = 0;
    std::int32_t reservedValue = 2;      // nothing reads it
    std::int32_t evidenceFlags = 0;
    std::int32_t recordOptionA = 0;      // records belong to the $MFT that holds them
    std::int32_t recordOptionB = 0;      // only records inside a found $MFT
    std::int64_t clusterCount = -1;
    std::int64_t logFilePageHits = -1;   // sectors of $LogFile's runs that hold valid log pages
    std::int64_t attrDefHits = -1;       // sectors of $AttrDef's runs equal to the standard table
    std::int64_t upCaseHits = -1;        // sectors of $UpCase's runs equal to the standard table
    std::int64_t mftStartSector = -1;    // sector of MFT record 0
    std::int64_t logFileRecordSector = -1;
    std::int64_t attrDefRecordSector = -1;
    std::int64_t upCaseRecordSector = -1;
    std::int64_t bitmapSectors = -1;     // nothing reads it
    std::int64_t lastUsedSector = -1;    // the last sector the volume's $Bitmap and $MFT use; not saved
};

// Fills evidenceScore: 10 per boot sector, $MFT and restart-page flag (30 for
// flag 4; the index-buffer flag adds nothing) and 10 per metadata file found
// whole where the candidate puts it; at most 120.
void ScoreNTFSCandidate(CSearchedNTFSPartitionInfo& candidate);
