/*
 * Places candidate partitions by pairing restart pages with $LogFile records, which may turn up in
 * either order. A new find is matched against the kept finds of the other kind and then kept
 * itself, so a pair is handled by whichever half comes later. Log record pages take a separate
 * path: ScanLogPages stores their sectors as hits. Finish hands the kept records and the hits on
 * for one candidate, so it belongs after the scan.
 */
#include "fs/ntfs/NtfsLogFileDetector.h"

#include "fs/ntfs/NtfsImageDetectors.h"
#include "fs/ntfs/NtfsLogPage.h"
#include "platform/os/ByteReader.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kSector = 512;
constexpr std::size_t kPageBytes = ntfs::kLogPageSize;

// Both values go into the making of a candidate; a record lacking either places nothing but is
// still kept for Finish.
bool IsUsable(const CNTFSLogFileFileInfo& info) {
    return info.GetFirstLcn() != -1 && info.GetSectorsPerCluster() != 0;
}

}  // namespace

bool IsNTFSRestartPage(ntfs::Bytes page) {
    if (page.size() < kPageBytes) return false;
    static constexpr std::uint8_t kRstr[] = {'R', 'S', 'T', 'R'};
    static constexpr std::uint8_t kNtfs[] = {'N', 0, 'T', 0, 'F', 0, 'S', 0};
    if (!std::equal(std::begin(kRstr), std::end(kRstr), page.begin())) return false;
    if (!std::equal(std::begin(kNtfs), std::end(kNtfs), page.begin() + 144)) return false;
    const platform::ByteReader r(page.first(kPageBytes));
    const std::uint16_t usn = r.U16Or(30);
    // The words compared lie at 510, 1022 and so on up to 4094, the last two bytes of each stride.
    for (std::size_t k = 0; k < 8; ++k)
        if (r.U16Or(510 + kSector * k) != usn) return false;
    return true;
}

void CNTFSLogFileDetector::MergeFromUnit(std::int64_t unit, const CNTFSLogFileFileInfo& info, std::int32_t flags) {
    updater_.MergeOrInsert(CreateCandidateFromUnit(unit, info.GetFirstLcn(), info.GetSectorsPerCluster(), flags, device_),
                           flags);
}

void CNTFSLogFileDetector::ChangeFromUnit(std::int64_t unit, const CNTFSLogFileFileInfo& info, std::int32_t set,
                                          std::int32_t clear) {
    if (auto c = CreateCandidateFromUnit(unit, info.GetFirstLcn(), info.GetSectorsPerCluster(), set, device_))
        updater_.Merge(*c, set, clear);
}

void CNTFSLogFileDetector::AnalyzeLogFileRecord(std::int64_t sector, ntfs::Bytes record) {
    if (records_.IsFull() || record.size() < ntfs::kRecordCoreSize) return;
    auto info = std::make_unique<CNTFSLogFileFileInfo>();
    if (!info->LoadFromBytes(record.first(ntfs::kRecordCoreSize), sector)) return;
    if (IsUsable(*info)) {
        // Pages 100 and 108 count as one log starting at 100, and 108 is skipped. A lone page 100
        // could be either copy, so it gives two starts: 100 as the first page and 92 as the
        // second.
        for (std::size_t i = 0; i < restartPages_.size(); ++i) {
            const std::int64_t page = restartPages_[i];
            if (i + 1 < restartPages_.size() && restartPages_[i + 1] == page + kPageSectors) {
                MergeFromUnit(page, *info, kNtfsFirstRestartPage | kNtfsSecondRestartPage);
                ++i;
                continue;
            }
            MergeFromUnit(page, *info, kNtfsFirstRestartPage);
            MergeFromUnit(page - kPageSectors, *info, kNtfsSecondRestartPage);
        }
    }
    records_.Add(std::move(info));
}

void CNTFSLogFileDetector::AnalyzeRSTRRecord(std::int64_t sector, ntfs::Bytes) {
    if (sector < 0 || restartPages_.size() >= kMaxRestartPages) return;
    // Only the last kept page is compared, so pairs are seen when pages arrive in ascending order.
    // If 100 came before and 108 comes now, 100 gains the second-page flag, while 92 loses the one
    // that page 100 gave it on arrival.
    const bool second = !restartPages_.empty() && restartPages_.back() == sector - kPageSectors;
    for (const auto& info : records_.Items()) {
        if (!IsUsable(*info)) continue;
        if (second) {
            // The page before is a first page: it is not also the second page
            // of a log 8 sectors earlier, nor is this one a first page.
            ChangeFromUnit(sector - kPageSectors, *info, kNtfsSecondRestartPage, 0);
            ChangeFromUnit(sector - 2 * kPageSectors, *info, 0, kNtfsSecondRestartPage);
            ChangeFromUnit(sector, *info, 0, kNtfsFirstRestartPage);
            continue;
        }
        MergeFromUnit(sector, *info, kNtfsFirstRestartPage);
        MergeFromUnit(sector - kPageSectors, *info, kNtfsSecondRestartPage);
    }
    // Kept even when no record is usable yet, since AnalyzeLogFileRecord pairs later records with
    // it; added last so that the test above sees the previous page.
    restartPages_.push_back(sector);
}

void CNTFSLogFileDetector::CheckPage(ntfs::Bytes page, std::int64_t firstSector) {
    if (!IsLogRecordPage(page) || !CheckLogPageFixup(page)) return;
    for (std::int64_t i = 0; i < kPageSectors; ++i) hits_.AddHitSector(firstSector + i);
}

void CNTFSLogFileDetector::ScanLogPages(ntfs::Bytes block, std::int64_t first, std::int64_t count) {
    // From here on count covers only bytes present in the block, which bounds the copies below.
    count = std::clamp<std::int64_t>(count, 0, static_cast<std::int64_t>(block.size() / kSector));
    if (first < 0 || first > INT64_MAX - count) count = 0;  // no sector number may leave 64 bits
    std::int64_t o = 0;
    // With 3 sectors held from 1000, the block must start at 1003; its first 5 sectors complete
    // the page and the scan goes on behind them. After a gap, or with too few sectors, the held
    // part is dropped.
    if (heldFirst_ != -1 && heldFirst_ + heldSectors_ == first && heldSectors_ + count >= kPageSectors) {
        const std::size_t missing = static_cast<std::size_t>(kPageSectors - heldSectors_) * kSector;
        std::memcpy(held_.data() + heldSectors_ * kSector, block.data(), missing);
        CheckPage(held_, heldFirst_);
        o = kPageSectors - heldSectors_;
    }
    heldFirst_ = -1;
    heldSectors_ = 0;
    static constexpr std::uint8_t kRcrd[] = {'R', 'C', 'R', 'D'};
    while (o < count) {
        const ntfs::Bytes at = block.subspan(static_cast<std::size_t>(o) * kSector);
        if (!std::equal(std::begin(kRcrd), std::end(kRcrd), at.begin())) {
            ++o;
            continue;
        }
        if (count - o < kPageSectors) {
            // Held until the next block completes the page.
            const std::size_t bytes = static_cast<std::size_t>(count - o) * kSector;
            std::memcpy(held_.data(), at.data(), bytes);
            heldSectors_ = count - o;
            heldFirst_ = first + o;
            return;
        }
        CheckPage(at.first(kPageBytes), first + o);
        o += kPageSectors;
    }
}

void CNTFSLogFileDetector::Finish(CSearchedNTFSPartitionInfo& c) const {
    // $LogFile is MFT record 2.
    FinishMetaFileFields(records_, hits_, c, 4, c.logFilePageHits, c.logFileRecordSector);
}
