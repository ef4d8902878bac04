/*
 * Finds a volume's $MFT and collects the runs that map it, starting from a boot sector. The $MFT
 * position named there is tried first, then the mirror's; record 0 must be a valid $MFT record
 * before its runs are used. If that record has an attribute list, further runs come from extension
 * records, which are themselves found through the runs gathered so far. Separate helpers load a
 * boot sector and read the volume label from record 3.
 */
#include "fs/ntfs/NtfsMftLocator.h"

#include "fs/ntfs/NtfsAttributeList.h"
#include "fs/ntfs/NtfsDataRuns.h"
#include "fs/ntfs/NtfsMetadataFiles.h"
#include "fs/ntfs/NtfsRecord.h"
#include "fs/ntfs/NtfsVolumeName.h"
#include "storage/IStorageDevice.h"

#include <algorithm>
#include <vector>

namespace {

constexpr std::size_t kBootBufferBytes = 4096;
constexpr std::size_t kExtensionReadBytes = 4096;

void AppendRecordDataRuns(ntfs::Bytes image, CNTFSRunList& runs) {
    CNTFSRecordView view(image);
    if (!view.IsValid()) return;
    // A record can hold several $DATA attributes, so the index goes up until none is found; each
    // one adds its runs to the same list.
    for (int i = 0;; ++i) {
        const auto a = view.FindAttribute(ntfs::kAttrData, i);
        if (!a || a->bytes.empty()) return;
        std::int64_t dataSize = 0, lowestVcn = 0;
        DecodeNTFSAttributeRuns(a->bytes, dataSize, lowestVcn, runs);
    }
}

// Repeated passes: a reference resolves once the runs known so far map it.
void ResolveMftExtensionRuns(std::vector<NtfsRecordRef> refs, std::int64_t partitionStart, std::uint32_t spc,
                             CNTFSMftRuns& mftRuns, std::uint32_t sectorsPerRecord, IStorageDevice* device) {
    const std::uint32_t sectorSize = device->GetSectorSize();
    // Rounds up to whole sectors: 8 sectors of 512 bytes, or 1 sector of 8192.
    const std::uint32_t count = std::max<std::uint32_t>(1, (kExtensionReadBytes + sectorSize - 1) / sectorSize);
    std::vector<std::uint8_t> buffer(std::size_t{count} * sectorSize);
    const std::size_t recordBytes = std::min<std::size_t>(std::size_t{sectorsPerRecord} * sectorSize, buffer.size());
    for (bool handled = true; handled && !refs.empty();) {
        handled = false;
        for (auto it = refs.begin(); it != refs.end();) {
            const std::int64_t sector =
                NTFSRecordNumberToSector(it->recordNumber, spc, partitionStart, mftRuns, sectorsPerRecord);
            // Not mapped yet: the reference stays for the next pass, as a record read later in
            // this one may supply the missing runs.
            if (sector < 0) {
                ++it;
                continue;
            }
            // Cleared so that nothing of the previously read record can remain in the buffer.
            std::fill(buffer.begin(), buffer.end(), 0);
            // Only extension records of the $MFT itself (record 0) add runs.
            const ntfs::Bytes record = ntfs::Bytes(buffer).first(recordBytes);
            if (device->ReadSectors(buffer.data(), sector, count) && IsNTFSExtensionRecord(record) &&
                GetNTFSBaseRecordReference(record) == 0 && IsValidNTFSFileRecord(record))
                AppendRecordDataRuns(record, mftRuns.GetMutableRuns());
            // Dropped whether or not the record proved usable, so each reference is read at most
            // once. The passes end when one resolves nothing.
            it = refs.erase(it);
            handled = true;
        }
    }
}

void CollectMftRunsWithAttributeList(ntfs::MutableBytes image, CNTFSMftRuns& mftRuns, std::int64_t partitionStart,
                                     std::uint32_t spc, std::uint32_t sectorsPerRecord, IStorageDevice* device) {
    CNTFSRunList& runs = mftRuns.GetMutableRuns();
    runs.Clear();
    // The base record's own runs must come first, since the extension records can only be located
    // through them.
    DecodeNTFSRecordDataRuns(ntfs::Bytes(image), runs, false, nullptr);
    auto list = ParseNTFSAttributeList(image, partitionStart, spc, device);
    if (list) {
        std::vector<NtfsRecordRef> refs;
        // Record 0 is the base record, whose runs were decoded above.
        for (const auto& ref : list->Items())
            if (ref.recordNumber != 0) refs.push_back(ref);
        ResolveMftExtensionRuns(std::move(refs), partitionStart, spc, mftRuns, sectorsPerRecord, device);
    }
    // Extension records are added in the order they could be resolved, which need not be VCN
    // order.
    runs.SortByVcn();
}

}  // namespace

bool ReadNTFSBootSector(IStorageDevice* device, std::int64_t sector, CNTFSDBR& dbr) {
    const std::uint32_t sectorSize = device ? device->GetSectorSize() : 0;
    if (sectorSize == 0) return false;
    // Only one sector is read, but the parser gets at least 4096 bytes; whatever lies past that
    // sector is zero.
    std::vector<std::uint8_t> buffer(std::max<std::size_t>(kBootBufferBytes, sectorSize), 0);
    if (!device->ReadSectors(buffer.data(), sector, 1)) return false;
    return dbr.Load(buffer);
}

bool ReadMftRecordZero(std::int64_t sector, std::uint32_t count, IStorageDevice* device, CNTFSMftRuns& mftRuns,
                       std::int64_t partitionStart, std::uint32_t sectorsPerCluster) {
    const std::uint32_t sectorSize = device ? device->GetSectorSize() : 0;
    // The byte limit is checked in 64 bits, so the product cannot wrap, and it guarantees that the
    // read fits the fixed-size buffer.
    if (sectorSize == 0 || count == 0 || sector < 0 || std::uint64_t{count} * sectorSize > kMaxMftLocateBytes)
        return false;
    std::vector<std::uint8_t> buffer(kMaxMftLocateBytes, 0);
    const ntfs::MutableBytes image = ntfs::MutableBytes(buffer).first(std::size_t{count} * sectorSize);
    if (!device->ReadSectors(buffer.data(), sector, count)) return false;
    if (image.size() < ntfs::kRecordCoreSize || !IsValidNTFSFileRecord(image) || !IsNTFSMftRecord(ntfs::Bytes(image)))
        return false;
    if (HasNTFSAttributeList(image)) {
        CollectMftRunsWithAttributeList(image, mftRuns, partitionStart, sectorsPerCluster, count, device);
        // One known run is enough for success, even if some references were never resolved.
        return !mftRuns.GetRuns().IsEmpty();
    }
    return mftRuns.LoadFromBytes(image, sector);
}

bool LocateNTFSMft(const CNTFSDBR& dbr, IStorageDevice* device, CNTFSMftRuns& mftRuns, std::int64_t partitionStart) {
    const std::uint32_t sectorSize = device ? device->GetSectorSize() : 0;
    const std::int64_t recordSize = dbr.GetFileRecordSize();
    const std::int64_t spc = dbr.GetDeviceSectorsPerCluster(sectorSize);
    // A record smaller than a sector is refused, as the division below would give a count of 0;
    // 1024-byte records on 512-byte sectors give 2.
    if (sectorSize == 0 || spc == 0 || recordSize < sectorSize || recordSize > kMaxMftLocateBytes) return false;
    const auto count = static_cast<std::uint32_t>(recordSize / sectorSize);
    // The mirror starts with a copy of record 0, so it can supply the same runs when the main copy
    // is unreadable or invalid.
    for (const std::int64_t lcn : {dbr.GetMftLcn(), dbr.GetMftMirrLcn()}) {
        // Dividing the remaining range by the cluster size keeps partitionStart + lcn * spc from
        // overflowing.
        if (lcn < 0 || lcn > (INT64_MAX - partitionStart) / std::max<std::int64_t>(spc, 1)) continue;
        if (ReadMftRecordZero(partitionStart + lcn * spc, count, device, mftRuns, partitionStart,
                              static_cast<std::uint32_t>(spc)))
            return true;
    }
    return false;
}

bool ReadNTFSVolumeLabel(std::int64_t mftRecordSector, IStorageDevice* device, std::string& out,
                         std::uint32_t recordSize) {
    const std::uint32_t sectorSize = device ? device->GetSectorSize() : 0;
    if (mftRecordSector < 0 || sectorSize == 0 || recordSize < 1024 || recordSize > 4096) return false;
    // Record 3 follows records 0-2 in the same extent on every volume mkntfs
    // or Windows makes; count in bytes so sectors larger than a record work.
    const std::uint64_t byte = static_cast<std::uint64_t>(mftRecordSector) * sectorSize + 3ull * recordSize;
    const std::int64_t first = static_cast<std::int64_t>(byte / sectorSize);
    const std::size_t within = byte % sectorSize;
    // Counts the offset inside the first sector too, so a record that crosses a sector boundary is
    // read whole.
    const std::size_t count = (within + recordSize + sectorSize - 1) / sectorSize;
    std::vector<std::uint8_t> buffer(count * sectorSize, 0);
    if (!device->ReadSectors(buffer.data(), first, static_cast<std::int64_t>(count))) return false;
    std::string label;
    GetNTFSVolumeName(ntfs::MutableBytes(buffer).subspan(within, recordSize), label);
    // An empty label counts as failure, and the caller's string is left as it was.
    if (label.empty()) return false;
    out = label;
    return true;
}
