/*
 * Pairs folder records with index buffers by the folder's record number, in whichever order the
 * scan meets them: each arrival is matched against the stored entries of the other kind, and a
 * match becomes a partition candidate in the shared deep_ evidence. A FILE sector is read through
 * a fixed-up view, offered to deep_ first, then handled as a folder or an ordinary record.
 * ClearScanSets empties both pairing sets, so it belongs after the last sector.
 */
#include "fs/ntfs/NtfsRecordEvidence.h"

#include "fs/ntfs/NtfsDataRuns.h"
#include "fs/ntfs/NtfsIndexRecord.h"
#include "fs/ntfs/NtfsMetadataFiles.h"
#include "fs/ntfs/NtfsRecord.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

constexpr std::uint32_t kAttrIndexRoot = 0x90;
constexpr std::int64_t kRootFolder = 5;
constexpr std::int64_t kSector = 512;
constexpr std::uint16_t kLastEntry = 0x02;

bool StartsWith(ntfs::Bytes bytes, const char (&magic)[5]) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), magic, 4) == 0;
}

// The parent reference all keyed entries of the resident index root share;
// -1 when they disagree, none has a key or the entries cannot be read.
std::int64_t CommonIndexRootParent(const CNTFSRecordView& view) {
    const auto root = view.FindAttribute(kAttrIndexRoot, 0);
    if (!root) return -1;
    const auto value = CNTFSFileRecordAttribute::GetResidentValue(root->bytes);
    if (!value) return -1;
    const platform::ByteReader r(*value);
    constexpr std::size_t kNode = 16;  // the node header follows the root header
    const auto first = r.U32(kNode), total = r.U32(kNode + 4);
    // Both values count from the node header, not from the start of the attribute value. An
    // 80-byte value leaves room for a total of at most 64, so end cannot pass 80.
    if (!first || !total || *total > value->size() - std::min(value->size(), kNode)) return -1;
    const std::size_t end = kNode + *total;
    std::int64_t parent = -1;
    for (std::size_t at = kNode + *first; at + 16 <= end;) {
        const std::uint16_t length = r.U16Or(at + 8), keyLength = r.U16Or(at + 10), flags = r.U16Or(at + 12);
        // An entry without a key, as the closing one may be, is passed over instead of counting as
        // a disagreement. The mask leaves the sequence number out of the comparison.
        if (keyLength >= 8) {
            const auto ref = r.U64(at + 16);
            if (!ref) return -1;
            const auto p = static_cast<std::int64_t>(*ref & ntfs::kRecordNumberMask);
            if (parent != -1 && p != parent) return -1;
            parent = p;
        }
        // A length below the 16-byte entry header ends the walk; a length of 0 would otherwise
        // repeat the same entry forever.
        if ((flags & kLastEntry) || length < 16) break;
        at += length;
    }
    return parent;
}

std::optional<NtfsFolderAllocation> LoadFolderAllocation(std::int64_t sector, const CNTFSRecordView& view) {
    if (view.IsExtensionRecord()) return std::nullopt;
    const auto allocation = view.FindAttribute(ntfs::kAttrIndexAllocation, 0);
    if (!allocation || !CNTFSFileRecordAttribute::IsNonResident(allocation->bytes)) return std::nullopt;
    NtfsFolderAllocation folder;
    folder.recordSector = sector;
    folder.lsn = view.GetLsn();
    folder.folder = CommonIndexRootParent(view);
    if (!DecodeNTFSNonResidentRuns(allocation->bytes, folder.runs) || folder.runs.IsEmpty()) return std::nullopt;
    folder.sectorsPerCluster = EstimateNTFSSectorsPerClusterFromAttribute(allocation->bytes);
    if (folder.sectorsPerCluster == 0) return std::nullopt;
    // The parent shared by the index entries comes first; the record's own number field is only
    // the fallback.
    if (view.HasRecordNumberField() && folder.folder == -1) folder.folder = view.GetRecordNumberField();
    // Record 5 is the root on each NTFS volume, so that number could pair buffers and folders of
    // different volumes.
    if (folder.folder == kRootFolder || folder.folder == -1) return std::nullopt;
    return folder;
}

}  // namespace

void NtfsRecordEvidence::AnalyzeIndexSectors(std::int64_t sector, ntfs::Bytes window) {
    // A buffer cut by the device's end is not read.
    if (window.size() < kIndexBytes && StartsWith(window, "INDX")) return;
    AnalyzeIndexBuffer(sector, window.first(std::min(window.size(), kIndexBytes)));
}

// The buffer meets the folders already stored before it is stored itself; AnalyzeFolderRecord does
// the reverse, so a pair is placed once, when its second half arrives.
void NtfsRecordEvidence::AnalyzeIndexBuffer(std::int64_t sector, ntfs::Bytes buffer) {
    if (!StartsWith(buffer, "INDX") || !ValidateNTFSIndexRecord(buffer)) return;
    NtfsIndexBufferInfo info{sector, GetNTFSIndexVcn(buffer), GetNTFSIndexLsn(buffer), GetNTFSIndexFirstParent(buffer)};
    if (info.folder == kRootFolder) return;
    const auto [first, last] = folders_.equal_range(info.folder);
    for (auto it = first; it != last; ++it) PlaceFromBuffer(info, it->second);
    indexBuffers_.emplace(info.folder, info);
}

// The run list turns the buffer's VCN into a cluster of the volume. A buffer at sector 10048 that
// maps to cluster 1000, with 8 sectors per cluster, implies a volume start at 10048 - 8000 = 2048.
// A negative cluster gives no position to compare.
void NtfsRecordEvidence::PlaceFromBuffer(const NtfsIndexBufferInfo& buffer, const NtfsFolderAllocation& folder) {
    const std::int64_t lcn = folder.runs.VcnToLcn(buffer.vcn);
    if (lcn < 0) return;
    auto candidate = CreateCandidateFromUnit(buffer.sector, lcn, folder.sectorsPerCluster, kNtfsIndexBuffer, device_);
    if (!candidate) return;
    CandidateFlagUpdater updater(deep_.candidates);
    if (!updater.MergeIndexCandidate(*candidate)) deep_.candidates.Insert(std::move(candidate));
}

NtfsRecordStep NtfsRecordEvidence::AnalyzeFileRecordSector(std::int64_t sector, ntfs::Bytes window) {
    // A record cut by the device's end is not read.
    if (window.size() < ntfs::kRecordCoreSize && window.size() >= kSector && IsValidNTFSFileRecordHeader(window))
        return NtfsRecordStep::kNotRecord;
    if (!StartsWith(window, "FILE")) return NtfsRecordStep::kNotRecord;
    // With 512-byte sectors this is 1024 bytes, with 4096-byte sectors a whole sector, so
    // KeepRecord can store full device sectors.
    const std::size_t size = std::max<std::size_t>(ntfs::kRecordCoreSize, static_cast<std::size_t>(device_.bytesPerSector));
    const ntfs::Bytes record = window.first(std::min(window.size(), size));
    if (!AnalyzeRecordBytes(sector, record)) return NtfsRecordStep::kNotRecord;
    if (record.size() == size) KeepRecord(sector, record);
    return NtfsRecordStep::kValid;
}

void NtfsRecordEvidence::KeepRecord(std::int64_t sector, ntfs::Bytes record) {
    if (device_.bytesPerSector <= 0 || kept_.Overflowed()) return;
    const std::size_t bytesPerSector = static_cast<std::size_t>(device_.bytesPerSector);
    for (std::size_t i = 0; i + bytesPerSector <= record.size(); i += bytesPerSector)
        if (!kept_.Keep(sector + static_cast<std::int64_t>(i / bytesPerSector), record.subspan(i, bytesPerSector))) return;
}

// deep_ is given the record before validity is tested, yet an invalid view returns false whatever
// deep_ answered. A valid record that deep_ takes skips the folder and ordinary steps.
bool NtfsRecordEvidence::AnalyzeRecordBytes(std::int64_t sector, ntfs::Bytes record) {
    const CNTFSRecordView view(record);
    const bool taken = deep_.AnalyzeRecord(sector, view, record);
    if (!view.IsValid()) return false;
    if (taken) return true;
    if (IsNTFSFolderWithIndexAllocation(view.Image())) AnalyzeFolderRecord(sector, view);
    else AnalyzeOrdinaryRecord(sector, view);
    return true;
}

void NtfsRecordEvidence::AnalyzeFolderRecord(std::int64_t sector, const CNTFSRecordView& view) {
    auto folder = LoadFolderAllocation(sector, view);
    if (!folder) return;
    const auto inserted = folders_.emplace(folder->folder, std::move(*folder));
    // The folder was moved into the map, so its runs must be read through inserted from here on.
    const auto [first, last] = indexBuffers_.equal_range(inserted->first);
    for (auto it = first; it != last; ++it) PlaceFromBuffer(it->second, inserted->second);
    if (sink_) sink_(view.Image(), sector);
    NoteRecord(sector, true);
}

void NtfsRecordEvidence::AnalyzeOrdinaryRecord(std::int64_t sector, const CNTFSRecordView& view) {
    if (view.IsExtensionRecord() || deep_.mft.IsListFull(view)) return;
    if (sink_) sink_(view.Image(), sector);
    NoteRecord(sector, false);
    NoteDirEntry(sector, view);
}

// A run at sector 100 with count 3 covers 100, 102 and 104: sector 106 extends it, 107 or 108
// opens a new one. A folder record opens its own run, which later ordinary records may extend.
void NtfsRecordEvidence::NoteRecord(std::int64_t sector, bool newRun) {
    if (!newRun && !runs_.empty() && sector == runs_.back().firstSector + 2 * runs_.back().count) {
        ++runs_.back().count;
        return;
    }
    runs_.push_back({sector, 1});
}

void NtfsRecordEvidence::NoteDirEntry(std::int64_t sector, const CNTFSRecordView& view) {
    const auto name = view.FindAttribute(ntfs::kAttrFileName, 0);
    if (!name) return;
    const std::u16string text = CNTFSFileRecordFileNameAttribute::GetName(name->bytes);
    // The length is passed on as one byte, where 256 would wrap to 0.
    if (text.empty() || text.size() > 255) return;
    CNTFSRunList runs;
    if (!DecodeNTFSRecordDataRuns(view, runs, false, nullptr) || runs.IsEmpty()) return;
    const std::int64_t lcn = runs.Extents().front().lcn;
    if (lcn == -1) return;
    dirEntries_.AddWide(text.data(), static_cast<std::uint8_t>(text.size()), lcn, sector);
}

void NtfsRecordEvidence::ClearScanSets() {
    indexBuffers_.clear();
    folders_.clear();
    dirEntries_.Clear();
}
