// The batched $MFT walk of the quick search: sequential reads of 128 sectors,
// records parsed in place, one node per base record.
#include "fs/ntfs/NtfsQuickSearch.h"

#include "engine/CFileNode.h"
#include "engine/builder/IDirectoryTreeBuilder.h"
#include "engine/scan/IProgress.h"
#include "fs/ntfs/NtfsAttributeList.h"
#include "fs/ntfs/NtfsClustersReadOnce.h"
#include "fs/ntfs/NtfsFileProperties.h"
#include "fs/ntfs/NtfsFileRecord.h"
#include "fs/ntfs/NtfsFileRecordItem.h"
#include "fs/ntfs/NtfsMetadataFiles.h"
#include "fs/ntfs/NtfsPropertyBuilder.h"
#include "fs/ntfs/NtfsRecord.h"
#include "storage/IStorageDevice.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr std::int64_t kUnreadSector = -1;
// A sector of the $MFT's data that the device could not read.
constexpr std::int64_t kFailedSector = -2;

bool IsUnread(std::int64_t sector) { return sector == kUnreadSector || sector == kFailedSector; }

}  // namespace

int CNTFSQuickSearch::WalkMft(std::uint32_t sectorsPerRecord) {
    std::vector<std::uint8_t> buffer;
    try {
        buffer.assign(std::size_t{kNtfsMftBatchSectors} * m_sectorSize, 0);
    } catch (const std::bad_alloc&) {
        return kNtfsQuickNoBuffer;
    }
    std::vector<std::int64_t> sectorTable(kNtfsMftBatchSectors, kUnreadSector);
    SectorSpans unread;
    const std::int64_t spc = m_sectorsPerCluster;
    const std::int64_t deviceSectors = m_device->GetSectorCount();
    // Extents are cut at the device end: runs from disk must not make the
    // walk read (and count) sectors that are not there. Clusters the runs
    // map a second time are not read again (their records were).
    std::vector<NtfsExtent> extents = m_mftRuns.GetRuns().Extents();
    if (spc > 0)
        for (NtfsExtent& e : extents) e.length = std::min(e.length, deviceSectors / spc + 1);
    extents = WithClustersReadOnce(extents);
    auto sectorsOf = [&](const NtfsExtent& e) -> std::int64_t {
        if (e.length <= 0 || spc <= 0) return 0;
        return e.length * spc;
    };
    std::int64_t total = 0;
    for (const NtfsExtent& e : extents) total += sectorsOf(e);
    ReportNTFSProgress(kProgressRunning, total, 0, 0);

    std::int64_t processed = 0;
    std::uint32_t filled = 0;
    int result = 0;
    bool stopped = false;
    for (const NtfsExtent& e : extents) {
        if (stopped) break;
        std::int64_t first = e.lcn * spc + m_clusterBaseSector;
        std::int64_t count = sectorsOf(e);
        while (count > 0) {
            if (!m_progress->GoOnAfterPause()) {
                stopped = true;
                break;
            }
            if (e.lcn < 0 && filled == 0 && count >= kNtfsMftBatchSectors) {
                // Whole batches of a gap hold no record to read: passed over.
                const std::int64_t skip = count / kNtfsMftBatchSectors * kNtfsMftBatchSectors;
                processed += skip;
                first += skip;
                count -= skip;
                ReportNTFSProgress(kProgressRunning, total, processed, result);
                continue;
            }
            const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::int64_t>(kNtfsMftBatchSectors - filled, count));
            std::uint8_t* at = buffer.data() + std::size_t{filled} * m_sectorSize;
            // A sparse extent, or the sectors of a read that did not read,
            // are marked unread: their bytes (zeros here) are never parsed
            // as records. The read goes through the disk's map, so a damaged
            // area of the $MFT costs a few failing reads, not one per sector.
            std::int64_t* entries = sectorTable.data() + filled;
            if (e.lcn < 0) {
                std::memset(at, 0, std::size_t{n} * m_sectorSize);
                std::fill_n(entries, n, kUnreadSector);
            } else {
                if (!m_device->ReadSectorsMarked(at, first, n, &unread, StepOverUse::kRecords))
                    unread = {SectorSpan{first, first + n}};
                for (std::uint32_t k = 0; k < n; ++k) entries[k] = first + k;
                for (const SectorSpan& span : unread) {
                    const std::int64_t from = std::max(span.first, first), to = std::min(span.end, first + n);
                    if (from >= to) continue;
                    std::memset(at + static_cast<std::size_t>(from - first) * m_sectorSize, 0,
                                static_cast<std::size_t>(to - from) * m_sectorSize);
                    std::fill(entries + (from - first), entries + (to - first), kFailedSector);
                }
            }
            filled += n;
            first += n;
            count -= n;
            if (filled == kNtfsMftBatchSectors) {
                result = ProcessMftBatch(buffer, filled, sectorsPerRecord, processed, sectorTable);
                processed += filled;
                filled = 0;
                ReportNTFSProgress(kProgressRunning, total, processed, result);
            }
        }
    }
    if (filled > 0 && !stopped && m_progress->GoOnAfterPause()) {
        result = ProcessMftBatch(buffer, filled, sectorsPerRecord, processed, sectorTable);
        processed += filled;
    }
    ReportNTFSProgress(kProgressRunning, total, total, result);
    return result;
}

int CNTFSQuickSearch::ProcessMftBatch(ntfs::MutableBytes buffer, std::uint32_t sectorsInBuffer,
                                      std::uint32_t sectorsPerRecord, std::int64_t sectorsBefore,
                                      const std::vector<std::int64_t>& sectorTable) {
    int error = 0;
    for (std::uint32_t e = 0; e < sectorsInBuffer; e += sectorsPerRecord) {
        // A record cut by the end of the $MFT data is not whole: skipped.
        if (sectorsInBuffer - e < sectorsPerRecord) break;
        const auto from = sectorTable.begin() + e, to = from + sectorsPerRecord;
        if (std::find(from, to, kFailedSector) != to) {
            ++m_unreadRecords;
            continue;
        }
        if (std::find_if(from, to, IsUnread) != to) continue;
        const ntfs::MutableBytes image =
            buffer.subspan(std::size_t{e} * m_sectorSize, std::size_t{sectorsPerRecord} * m_sectorSize);
        const std::int64_t recordNumber = (sectorsBefore + e) / sectorsPerRecord;
        int added = 1;
        ProcessRecord(image, recordNumber, sectorTable[e], sectorsPerRecord, error, added);
        if (added == 0) break;
    }
    return error;
}

void CNTFSQuickSearch::ProcessRecord(ntfs::MutableBytes image, std::int64_t recordNumber, std::int64_t recordSector,
                                     std::uint32_t sectorsPerRecord, int& error, int& added) {
    // One view tests the record and applies its fix-up in the batch buffer
    // (undone when it ends); the steps below see the fixed-up image, so each
    // does not have to test and fix it up again.
    CNTFSRecordView view(image, false);
    if (!view.IsValid() || view.IsExtensionRecord() || IsNTFSMetadataFile(view)) return;
    CNTFSFileRecordItem item;
    if (!item.InitFromView(view, recordSector)) return;
    item.SetRecordNumber(recordNumber);

    std::unique_ptr<CNTFSRecordRefList> refs;
    if (HasNTFSAttributeList(image))
        refs = BuildNTFSExtensionRefs(image, recordSector, m_sectorsPerCluster, m_clusterBaseSector, m_device,
                                      m_mftRuns, sectorsPerRecord);
    CNTFSFileRecord record(image, recordSector, m_device, refs.get());
    std::int64_t parent = -1;
    auto properties =
        BuildNTFSFileProperties(recordSector, record, std::int64_t{m_sectorsPerCluster} * m_sectorSize, &parent,
                                &m_mftRuns.GetRuns());
    if (item.GetParent() == -1 && parent != -1) item.SetParent(parent);
    if (properties) {
        if (properties->GetFileSize() == 0 && !item.IsDirectory() && (properties->GetState() & kStateDeleted))
            m_logFile.MergeDeletedFile(image, properties.get(), parent, refs.get());
        FixNTFSNegativeSize(*properties, m_sectorsPerCluster);
        if (m_device) CutNTFSSizeAtRoom(*properties, m_device->GetSectorCount() * m_device->GetSectorSize());
        properties->SetRecordRefList(std::move(refs));
        m_held.Add(properties.get());
    }
    added = AddNTFSNode(item.GetRecordNumber(), item.GetParent(), std::move(properties), &error);
}
