/*
 * Fills the info objects from an MFT record: loading succeeds only when at least one data run
 * decodes, and the estimating kind needs a cluster size before that.
 */
#include "fs/ntfs/NtfsMetaFileInfo.h"

#include "fs/ntfs/NtfsDataRuns.h"
#include "fs/ntfs/NtfsRecord.h"

bool CNTFSMetaFileInfo::Load(const CNTFSRecordView& view, std::int64_t recordSector) {
    if (!view.IsValid()) return false;
    // Clearing first keeps a second load from mixing in old runs. If nothing decodes, the list
    // stays empty while the earlier sector and LSN remain.
    runs_.Clear();
    DecodeNTFSRecordDataRuns(view, runs_, false, nullptr);
    if (runs_.IsEmpty()) return false;
    recordSector_ = recordSector;
    lsn_ = view.GetLsn();
    return true;
}

bool CNTFSMetaFileInfo::LoadFromBytes(ntfs::Bytes record, std::int64_t recordSector) {
    const CNTFSRecordView view(record);
    return Load(view, recordSector);
}

bool CNTFSEstimatedFileInfo::Load(const CNTFSRecordView& view, std::int64_t recordSector) {
    std::uint8_t spc = 0;
    if (!view.IsValid() || !EstimateNTFSSectorsPerCluster(view, spc)) return false;
    sectorsPerCluster_ = spc;
    return CNTFSMetaFileInfo::Load(view, recordSector);
}

std::unique_ptr<CNTFSMftFileInfo> CreateNTFSMftFileInfo(const CNTFSRecordView& view, std::int64_t recordSector) {
    auto info = std::make_unique<CNTFSMftFileInfo>();
    if (!info->Load(view, recordSector)) return nullptr;
    return info;
}
