// The $LogFile detector of the deep search: restart pages ("RSTR") and the
// $LogFile records found place a partition where the record's first LCN puts
// the pages, and valid log pages ("RCRD") are counted in the $LogFile data
// of each candidate at the end.
#pragma once

#include "fs/ntfs/NtfsCandidateMaking.h"
#include "fs/ntfs/NtfsCandidateSet.h"
#include "fs/ntfs/NtfsImageHits.h"
#include "fs/ntfs/NtfsLayout.h"
#include "fs/ntfs/NtfsMetaFileInfo.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// At least 4096 bytes, "RSTR", "NTFS" in UTF-16 at offset 144, and the
// update-sequence number at 30 at the end of each of the eight strides.
bool IsNTFSRestartPage(ntfs::Bytes page);

class CNTFSLogFileDetector {
public:
    static constexpr std::size_t kMaxRestartPages = 500000;
    // Log pages span eight 512-byte sectors; ScanLogPages counts in those.
    static constexpr std::int64_t kPageSectors = 8;

    CNTFSLogFileDetector(NtfsCandidateSet& set, const NtfsDeviceGeometry& device)
        : updater_(set), device_(device) {}

    // A $LogFile record at `sector` (its first 1024 bytes are read): makes or
    // marks the candidates that the restart pages seen so far and its first
    // LCN give, then is kept.
    void AnalyzeLogFileRecord(std::int64_t sector, ntfs::Bytes record);
    // A restart page at `sector` (IsNTFSRestartPage passed): a first page, or
    // the second when the last page seen lies 8 sectors before.
    void AnalyzeRSTRRecord(std::int64_t sector, ntfs::Bytes page);
    // Once per block of `count` 512-byte sectors from `first` (consecutive
    // blocks in ascending order): counts the sectors of valid log pages,
    // including a page cut by the block boundary. Only the bytes of `block`
    // are read; sectors past its end are not looked at.
    void ScanLogPages(ntfs::Bytes block, std::int64_t first, std::int64_t count);
    // The candidate's $LogFile record (MFT record 2) and the log-page sectors
    // its runs cover.
    void Finish(CSearchedNTFSPartitionInfo& c) const;

    const ImageHitList& Hits() const { return hits_; }
    const NtfsMetaFileList<CNTFSLogFileFileInfo>& Records() const { return records_; }

private:
    void MergeFromUnit(std::int64_t unit, const CNTFSLogFileFileInfo& info, std::int32_t flags);
    void ChangeFromUnit(std::int64_t unit, const CNTFSLogFileFileInfo& info, std::int32_t set, std::int32_t clear);
    void CheckPage(ntfs::Bytes page, std::int64_t firstSector);

    CandidateFlagUpdater updater_;
    NtfsDeviceGeometry device_;
    NtfsMetaFileList<CNTFSLogFileFileInfo> records_;
    std::vector<std::int64_t> restartPages_;
    ImageHitList hits_;
    // The start of a page cut by the end of the last block.
    std::array<std::uint8_t, 4096> held_{};
    std::int64_t heldSectors_ = 0;
    std::int64_t heldFirst_ = -1;
};
