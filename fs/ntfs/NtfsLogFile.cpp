/*
 * Loads a volume's $LogFile and collects two things from its log records: file properties built
 * from record images in the redo data, and log entries with their raw bytes. Init finds the log's
 * runs through the $MFT and has to come before Prepare, which reads the pages, fixes them up and
 * walks the records. Each record goes through CollectRecord to both collectors, which fill
 * m_images and m_entries. The raw bytes share one buffer, m_recordStore, which entries refer to by
 * offset. Where the log is not found, Init can still succeed, and Prepare then collects nothing.
 */
#include "fs/ntfs/NtfsLogFile.h"

#include "engine/IDataRunList.h"
#include "fs/ntfs/NtfsFileProperties.h"
#include "fs/ntfs/NtfsFileRecord.h"
#include "fs/ntfs/NtfsLogPage.h"
#include "fs/ntfs/NtfsLogRecordWalk.h"
#include "fs/ntfs/NtfsPropertyBuilder.h"
#include "fs/ntfs/NtfsRecord.h"
#include "fs/ntfs/NtfsRunList.h"
#include "platform/os/ByteReader.h"
#include "storage/IStorageDevice.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

constexpr std::int64_t kLogFileRecord = 2;
// Log records of this size or more are not kept as entries.
constexpr std::uint64_t kMaxLogEntryBytes = ntfs::kLogPageDataSize;
// A record image is the redo data of a log record whose client data is longer.
constexpr std::uint32_t kMinImageClientData = 112;
constexpr std::size_t kImageRedoOffset = ntfs::kLogRecordFixedPart;
// Sectors read per device call while loading the log.
constexpr std::int64_t kReadChunkSectors = 2048;

}  // namespace

CNTFSLogFile::~CNTFSLogFile() { Reset(); }

void CNTFSLogFile::Reset() {
    m_enabled = false;
    m_device = nullptr;
    m_logRuns.reset();
    m_sectorsPerCluster = 8;
    m_recordSize = 1024;
    m_prepared = false;
    m_compressed = false;
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<std::uint8_t>().swap(m_recordStore);
    m_logFileProperties = FilePropertiesRef();
    m_images.clear();
    m_entries.clear();
}

std::uint32_t CNTFSLogFile::ClusterBytes() const {
    // 0 without a device; Init and GetPageCount test for that before they divide by it.
    return m_device ? m_sectorsPerCluster * m_device->GetSectorSize() : 0;
}

bool CNTFSLogFile::Init(IStorageDevice* device, const CNTFSRunList* mftRuns, std::uint32_t sectorsPerCluster,
                        std::uint32_t recordSize) {
    // Refused before Reset, so a call with a null argument leaves the earlier state in place.
    if (!device || !mftRuns) return false;
    Reset();
    m_device = device;
    // A cluster size of 0 or a record size below 1024 is ignored, and the defaults set by Reset (8
    // sectors, 1024 bytes) stay.
    if (sectorsPerCluster != 0) m_sectorsPerCluster = sectorsPerCluster;
    if (recordSize >= ntfs::kRecordCoreSize) m_recordSize = recordSize;
    const std::uint32_t sectorSize = device->GetSectorSize();
    const std::uint32_t clusterBytes = ClusterBytes();
    if (sectorSize == 0 || clusterBytes == 0) return false;

    // Record 2 through the $MFT runs, from the sector holding its first byte.
    const std::int64_t place = kLogFileRecord * m_recordSize;
    const std::int64_t lcn = mftRuns->VcnToLcn(place / clusterBytes);
    if (lcn < 0) return false;
    // With 1024-byte records, 512-byte sectors and 8 sectors per cluster, record 2 starts at byte
    // 2048. That is VCN 0, and the sector is lcn x 8 + 4.
    const std::int64_t sector = lcn * m_sectorsPerCluster + (place % clusterBytes) / sectorSize;
    const std::uint32_t count = std::max<std::uint32_t>(1, (m_recordSize + sectorSize - 1) / sectorSize);
    std::vector<std::uint8_t> buffer(std::size_t{count} * sectorSize, 0);
    if (!device->ReadSectors(buffer.data(), sector, count)) return false;
    buffer.resize(std::max<std::size_t>(buffer.size(), ntfs::kRecordCoreSize), 0);

    CNTFSFileRecord record(buffer, 0, nullptr, nullptr);
    std::int64_t parent = -1;
    auto properties = BuildNTFSFileProperties(0, record, clusterBytes, &parent);
    // A record that yields no properties is not a failure: m_enabled stays false and Prepare skips
    // the reading. The same holds when the name is not $LogFile.
    if (!properties) return true;
    m_logFileProperties = properties;
    if (std::string_view(properties->GetName()).find("$LogFile") != std::string_view::npos) {
        m_logRuns = properties->CreateDataRunList();
        // Resident data lies inside the record and has no clusters to read, so the log is enabled
        // only for a run list on disk.
        m_enabled = m_logRuns && !m_logRuns->IsResident();
    }
    return true;
}

std::size_t CNTFSLogFile::GetPageCount() const {
    if (!m_logRuns) return 0;
    const std::uint64_t clusterBytes = ClusterBytes();
    std::uint64_t pages = 0;
    for (const DataRun& run : m_logRuns->Runs()) {
        if (run.length <= 0) continue;
        const std::uint64_t length = static_cast<std::uint64_t>(run.length);
        // Compares by division, so that length x clusterBytes cannot overflow on a damaged run;
        // such a run gives the capped page count at once. The test for 0 must stay first, as it
        // guards the division.
        if (clusterBytes == 0 || length > kMaxNtfsLogFileBytes / clusterBytes) return kMaxNtfsLogFileBytes / ntfs::kLogPageSize;
        pages += length * clusterBytes / ntfs::kLogPageSize;
        if (pages * ntfs::kLogPageSize >= kMaxNtfsLogFileBytes) return kMaxNtfsLogFileBytes / ntfs::kLogPageSize;
    }
    return static_cast<std::size_t>(pages);
}

bool CNTFSLogFile::ReadLog(std::vector<std::uint8_t>& log) {
    const std::size_t pages = GetPageCount();
    if (pages == 0 || !m_device) return false;
    // The size comes from the volume, so a failed allocation is treated like an unreadable log
    // instead of ending the search.
    try {
        log.assign(pages * ntfs::kLogPageSize, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const std::uint32_t sectorSize = m_device->GetSectorSize();
    std::vector<std::uint8_t> chunk;
    std::size_t at = 0;
    // Runs are placed one after the other; bytes beyond the page count are
    // dropped and a failed read leaves zeros, which are not record pages.
    for (const DataRun& run : m_logRuns->Runs()) {
        const std::int64_t sectors = run.length * m_sectorsPerCluster;
        for (std::int64_t done = 0; done < sectors && at < log.size();) {
            const std::int64_t n = std::min(kReadChunkSectors, sectors - done);
            const std::size_t bytes = static_cast<std::size_t>(n) * sectorSize;
            // The last chunk may reach past the page count. It is read whole into chunk, and only
            // the part that fits is copied.
            const std::size_t keep = std::min(bytes, log.size() - at);
            if (!run.IsSparse()) {
                chunk.assign(bytes, 0);
                if (m_device->ReadSectors(chunk.data(), run.start * m_sectorsPerCluster + done, n))
                    std::memcpy(log.data() + at, chunk.data(), keep);
            }
            // Advances after sparse and failed parts too, so that later runs keep their offset in
            // the log.
            at += keep;
            done += n;
        }
    }
    return true;
}

bool CNTFSLogFile::Prepare() {
    if (m_enabled) {
        std::vector<std::uint8_t> log;
        if (ReadLog(log)) {
            // All pages are fixed up before the walk, because the records it hands out are read
            // from these same bytes.
            for (std::size_t off = 0; off + ntfs::kLogPageSize <= log.size(); off += ntfs::kLogPageSize)
                ApplyLogPageFixup(ntfs::MutableBytes(log).subspan(off, ntfs::kLogPageSize));
            WalkNTFSLogRecords(log, [this](ntfs::Bytes record, std::uint64_t total) { CollectRecord(record, total); });
        }
    }
    // Set, and true returned, even when the log was disabled or unreadable; the lists are then
    // just empty.
    m_prepared = true;
    return true;
}

void CNTFSLogFile::CollectRecord(ntfs::Bytes record, std::uint64_t totalSize) {
    CollectMftImage(record, totalSize);
    CollectLogEntry(record, totalSize);
}

void CNTFSLogFile::CollectMftImage(ntfs::Bytes record, std::uint64_t totalSize) {
    // Unsigned, so totalSize must not be below the header size, or the difference would wrap to a
    // huge length.
    const std::uint64_t clientData = totalSize - ntfs::kLogRecordHeaderSize;
    if (clientData <= kMinImageClientData || record.size() < kImageRedoOffset + 5) return;
    if (std::memcmp(record.data() + kImageRedoOffset, "FILE0", 5) != 0) return;
    // The smallest of three limits: the client data from the image's start on, the 1024 bytes of a
    // record core, and the bytes present in `record`, which can be shorter than totalSize.
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(
        {clientData - (kImageRedoOffset - ntfs::kLogRecordHeaderSize), ntfs::kRecordCoreSize,
         record.size() - kImageRedoOffset}));
    // Zero-filled, so a short image is still a full 1024 bytes: if 600 are copied, the last 424
    // stay 0.
    std::vector<std::uint8_t> image(ntfs::kRecordCoreSize, 0);
    std::memcpy(image.data(), record.data() + kImageRedoOffset, length);
    if (IsNTFSDirectoryRecord(image) || IsNTFSExtensionRecord(image)) return;
    CNTFSFileRecord fileRecord(image, 0, nullptr, nullptr);
    std::int64_t parent = -1;
    FilePropertiesRef properties = BuildNTFSFileProperties(0, fileRecord, ClusterBytes(), &parent);
    // Images with a file size of 0 are dropped. The parent stays -1 unless the builder sets it.
    if (properties && properties->GetFileSize() != 0) m_images.push_back({std::move(properties), parent});
}

void CNTFSLogFile::CollectLogEntry(ntfs::Bytes record, std::uint64_t totalSize) {
    // Only complete records are kept: one whose bytes at hand differ from its stated size is left
    // out.
    if (totalSize >= kMaxLogEntryBytes || record.size() != totalSize) return;
    platform::ByteReader r(record);
    using H = ntfs::LogRecordHeader;
    NtfsLogEntry entry;
    entry.lsn = r.I64(offsetof(H, thisLsn)).value_or(0);
    entry.undoOffset = r.U16Or(offsetof(H, undoOffset));
    entry.undoLength = r.U16Or(offsetof(H, undoLength));
    entry.recordOffset = r.U16Or(offsetof(H, recordOffset));
    entry.attributeOffset = r.U16Or(offsetof(H, attributeOffset));
    entry.clusterBlockOffset = r.U16Or(offsetof(H, clusterBlockOffset));
    // Falls back to -1 and not 0, because 0 is a valid VCN.
    entry.targetVcn = r.I64(offsetof(H, targetVcn)).value_or(-1);
    // Taken before the bytes are appended, so it marks where they begin: records of 100 and 60
    // bytes get offsets 0 and 100. An offset stays valid when the vector grows and moves, which a
    // pointer would not.
    entry.storeOffset = m_recordStore.size();
    entry.size = record.size();
    m_recordStore.insert(m_recordStore.end(), record.begin(), record.end());
    m_entries.push_back(entry);
}
