// Where one NTFS system file's data lies, as read from its MFT record found
// by the deep search: the record's sector, the runs of its unnamed $DATA and
// its LSN; the kinds for $LogFile and $MFTMirr also keep the cluster size
// estimated from the record. Kept in lists ordered by record sector, in which
// the finishers look up the record that belongs to a candidate.
#pragma once

#include "fs/ntfs/NtfsLayout.h"
#include "fs/ntfs/NtfsPartitionCandidate.h"
#include "fs/ntfs/NtfsRunList.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CNTFSRecordView;

class CNTFSMetaFileInfo {
public:
    virtual ~CNTFSMetaFileInfo() = default;

    // False for an invalid view or when no unnamed $DATA runs decode.
    virtual bool Load(const CNTFSRecordView& view, std::int64_t recordSector);
    bool LoadFromBytes(ntfs::Bytes record, std::int64_t recordSector);

    std::int64_t GetRecordSector() const { return recordSector_; }
    const CNTFSRunList& GetRuns() const { return runs_; }
    std::int64_t GetLsn() const { return lsn_; }
    // The LCN of VCN 0; -1 when unmapped.
    std::int64_t GetFirstLcn() const { return runs_.VcnToLcn(0); }

private:
    std::int64_t recordSector_ = -1;
    CNTFSRunList runs_;
    std::int64_t lsn_ = 0;
};

class CNTFSAttrDefFileInfo : public CNTFSMetaFileInfo {};
class CNTFSUpCaseFileInfo : public CNTFSMetaFileInfo {};

// A system file whose record also tells the cluster size ($DATA size over
// its clusters); loading fails when that estimate cannot be made.
class CNTFSEstimatedFileInfo : public CNTFSMetaFileInfo {
public:
    bool Load(const CNTFSRecordView& view, std::int64_t recordSector) override;
    // 0 when the estimate did not come out as a power of two.
    std::uint8_t GetSectorsPerCluster() const { return sectorsPerCluster_; }

private:
    std::uint8_t sectorsPerCluster_ = 0;
};

class CNTFSLogFileFileInfo : public CNTFSEstimatedFileInfo {};
class CNTFSMftFileInfo : public CNTFSEstimatedFileInfo {};  // a $MFTMirr record

// Null when loading fails.
std::unique_ptr<CNTFSMftFileInfo> CreateNTFSMftFileInfo(const CNTFSRecordView& view, std::int64_t recordSector);

// Infos of one kind ordered by record sector, at most kMaxEntries.
template <typename Info>
class NtfsMetaFileList {
public:
    static constexpr std::size_t kMaxEntries = 500000;

    bool IsFull() const { return items_.size() >= kMaxEntries; }
    // Takes the info (in record-sector order, after equal ones) unless full.
    Info* Add(std::unique_ptr<Info> info) {
        if (!info || IsFull()) return nullptr;
        auto at = std::upper_bound(items_.begin(), items_.end(), info->GetRecordSector(),
                                   [](std::int64_t s, const std::unique_ptr<Info>& i) { return s < i->GetRecordSector(); });
        return items_.insert(at, std::move(info))->get();
    }
    const std::vector<std::unique_ptr<Info>>& Items() const { return items_; }

    // The record a candidate's system file should have: the one at MFT start
    // + `offsetInMft` sectors when the MFT start is known and one lies there,
    // else the first inside the candidate's sectors. Null when none.
    const Info* FindFor(const CSearchedNTFSPartitionInfo& c, std::int64_t offsetInMft) const {
        std::int64_t exact = 0, end = 0;
        if (c.mftStartSector != -1 && !__builtin_add_overflow(c.mftStartSector, offsetInMft, &exact))
            if (const Info* i = FirstAtOrAfter(exact); i && i->GetRecordSector() == exact) return i;
        const std::int64_t base = c.GetClusterBaseSector();
        if (__builtin_add_overflow(base, c.GetTotalSectors(), &end)) end = INT64_MAX;
        const Info* i = FirstAtOrAfter(base);
        return i && i->GetRecordSector() < end ? i : nullptr;
    }

private:
    const Info* FirstAtOrAfter(std::int64_t sector) const {
        auto at = std::lower_bound(items_.begin(), items_.end(), sector,
                                   [](const std::unique_ptr<Info>& i, std::int64_t s) { return i->GetRecordSector() < s; });
        return at == items_.end() ? nullptr : at->get();
    }

    std::vector<std::unique_ptr<Info>> items_;
};
