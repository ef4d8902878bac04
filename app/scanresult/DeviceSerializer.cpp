/*
 * Stores a scan target in a file section and finds it again when the section is read. The section
 * holds the encoded row and, for kind 0, one disk identity for each counted extent; reading
 * follows the same order. A row of another kind is restored by opening its saved image set, a kind
 * 0 row by searching the candidates for the same layout on the same disks.
 */
#include "app/scanresult/DeviceSerializer.h"

#include <algorithm>

#include "app/scanresult/SavedImageSet.h"
#include "engine/IRSData.h"
#include "engine/rsf/RsfFormat.h"
#include "storage/CDiskDevice.h"
#include "storage/collection/PartitionEntryRecord.h"

namespace {
// Rows of this kind are never matched by disk identity.
constexpr int kUnmatchedKind = 2;
}  // namespace

// Writing and reading both take the number of disk records from here, so the two sides must count
// alike.
int DeviceSerializer::CountExtents(const PartitionEntry& entry) {
    return static_cast<int>(std::min(entry.extents.size(), PartitionEntry::kMaxExtents));
}

// Compares the layout only: two disks partitioned alike pass, so MatchExtentDisks has to confirm
// the disks.
bool DeviceSerializer::MatchPartition(const PartitionEntry& a, const PartitionEntry& b) {
    if (a.reserved != b.reserved || a.fileSystemType != b.fileSystemType || a.dynamicVolume != b.dynamicVolume)
        return false;
    const int n = CountExtents(a);
    if (n != CountExtents(b)) return false;
    for (int i = 0; i < n; ++i)
        if (a.extents[i].firstSector != b.extents[i].firstSector || a.extents[i].sectorCount != b.extents[i].sectorCount)
            return false;
    return true;
}

bool DeviceSerializer::MatchExtentDisks(const std::vector<DiskIdentityRecord>& records, const PartitionEntry& entry) {
    // Equal counts keep the extent index below in range; record i is compared with extent i, so
    // the order of the disks matters.
    if (static_cast<std::size_t>(CountExtents(entry)) != records.size()) return false;
    for (std::size_t i = 0; i < records.size(); ++i) {
        CDiskDevice* disk = entry.extents[i].disk.get();
        // An extent without a disk fails the match.
        if (!disk || MakeDiskRecord(disk) != records[i]) return false;
    }
    return true;
}

void DeviceSerializer::WritePartition(const PartitionEntry& entry) {
    const PartitionEntryBytes bytes = EncodePartitionEntry(entry);
    file_.BeginSection(kRsfPartitionSection);
    file_.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    // The kind decides whether records follow, and ReadPartition branches on the same test.
    if (entry.entryKind == 0) WriteExtentDisks(entry);
    file_.EndSection();
}

void DeviceSerializer::WriteExtentDisks(const PartitionEntry& entry) {
    for (int i = 0; i < CountExtents(entry); ++i) {
        const DiskIdentityRecord record = MakeDiskRecord(entry.extents[i].disk.get());
        file_.Write(record.data(), static_cast<std::uint32_t>(record.size()));
    }
}

std::optional<PartitionEntry> DeviceSerializer::ReadPartition(const std::vector<PartitionEntry>& candidates) {
    file_.BeginSection(kRsfPartitionSection);
    PartitionEntryBytes bytes{};
    file_.Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    const std::optional<PartitionEntry> stored = DecodePartitionEntry(bytes);
    std::optional<PartitionEntry> found;
    // Runs before the section is closed because the disk records are still to be read from it. A
    // row that does not decode leaves the result empty, and the section is closed all the same.
    if (stored) found = stored->entryKind != 0 ? FindOrOpenImagePartition(*stored) : FindPartitionByDisks(*stored, candidates);
    file_.EndSection();
    return found;
}

std::optional<PartitionEntry> DeviceSerializer::FindOrOpenImagePartition(const PartitionEntry& stored) {
    std::shared_ptr<IStorageDevice> device = OpenSavedImageSet(stored.imageSetPath);
    if (!device) return std::nullopt;
    // Keeps the stored row's values and replaces only the device.
    PartitionEntry entry = stored;
    entry.device = std::move(device);
    return entry;
}

std::optional<PartitionEntry> DeviceSerializer::FindPartitionByDisks(const PartitionEntry& stored,
                                                                     const std::vector<PartitionEntry>& candidates) {
    std::vector<DiskIdentityRecord> records(static_cast<std::size_t>(CountExtents(stored)));
    // The records are read once, up front, and then compared with each candidate.
    for (DiskIdentityRecord& record : records) file_.Read(record.data(), static_cast<std::uint32_t>(record.size()));
    for (const PartitionEntry& candidate : candidates) {
        if (candidate.entryKind == kUnmatchedKind) continue;
        // The first match wins; the caller gets the candidate, with its present disks, rather than
        // the stored row.
        if (MatchPartition(candidate, stored) && MatchExtentDisks(records, candidate)) return candidate;
    }
    return std::nullopt;
}
