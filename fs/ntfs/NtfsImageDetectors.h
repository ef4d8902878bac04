// The $AttrDef and $UpCase detectors of the deep search: every sector is
// compared with the standard contents of those files, and each record of the
// file found is kept, so that at the end a candidate learns how many sectors
// of its $AttrDef or $UpCase data hold the standard contents.
#pragma once

#include "fs/ntfs/NtfsImageHits.h"
#include "fs/ntfs/NtfsLayout.h"
#include "fs/ntfs/NtfsMetaFileInfo.h"

#include <cstdint>

// The first 512 bytes of both are equal; false when either is shorter.
bool CompareSector512(ntfs::Bytes sector, ntfs::Bytes row);

// A finisher's step: the candidate's record of a system file (MFT record
// number x 2 sectors after the MFT start, see NtfsMetaFileList::FindFor) and
// the hit sectors its runs cover; without a record 0 hits and the record
// sector is left as it was.
template <typename Info>
void FinishMetaFileFields(const NtfsMetaFileList<Info>& records, const ImageHitList& hits,
                          const CSearchedNTFSPartitionInfo& c, std::int64_t offsetInMft, std::int64_t& hitCount,
                          std::int64_t& recordSector) {
    const Info* info = records.FindFor(c, offsetInMft);
    hitCount = info ? hits.CountRunSectorsInHits(info->GetRuns(), c.GetClusterBaseSector(), c.GetSectorsPerCluster())
                    : 0;
    if (info) recordSector = info->GetRecordSector();
}

// What the two detectors share: the records found and the sectors hit.
template <typename Info>
class NtfsImageFileDetector {
public:
    // A record of the file at `sector` (its first 1024 bytes are read); one
    // that does not load, and any once the list is full, is ignored.
    void AnalyzeRecord(std::int64_t sector, ntfs::Bytes record) {
        if (records_.IsFull() || record.size() < ntfs::kRecordCoreSize) return;
        auto info = std::make_unique<Info>();
        if (info->LoadFromBytes(record.first(ntfs::kRecordCoreSize), sector)) records_.Add(std::move(info));
    }
    const ImageHitList& Hits() const { return hits_; }
    const NtfsMetaFileList<Info>& Records() const { return records_; }

protected:
    ImageHitList hits_;
    NtfsMetaFileList<Info> records_;
};

class CNTFSAttrDefDetector : public NtfsImageFileDetector<CNTFSAttrDefFileInfo> {
public:
    // 1 when the sector equals one of the five sectors of the standard table.
    int TestSector(std::int64_t sector, ntfs::Bytes bytes);
    void AnalyzeAttrDefRecord(std::int64_t sector, ntfs::Bytes record) { AnalyzeRecord(sector, record); }
    // $AttrDef is MFT record 4.
    void Finish(CSearchedNTFSPartitionInfo& c) const {
        FinishMetaFileFields(records_, hits_, c, 8, c.attrDefHits, c.attrDefRecordSector);
    }
};

class CNTFSUpCaseDetector : public NtfsImageFileDetector<CNTFSUpCaseFileInfo> {
public:
    // 1 when the sector equals the row of the standard table that its byte 1
    // names (the high byte of a row's first value is the row number).
    int TestSector(std::int64_t sector, ntfs::Bytes bytes);
    void AnalyzeUpCaseRecord(std::int64_t sector, ntfs::Bytes record) { AnalyzeRecord(sector, record); }
    // $UpCase is MFT record 10.
    void Finish(CSearchedNTFSPartitionInfo& c) const {
        FinishMetaFileFields(records_, hits_, c, 20, c.upCaseHits, c.upCaseRecordSector);
    }
};
