// The repair side of the journal reader: undo images applied to copies of MFT
// records, and the size and runs a deleted file gets back from them.
#include "fs/ntfs/NtfsLogFile.h"

#include "engine/IDataRunList.h"
#include "fs/ntfs/NtfsAttribute.h"
#include "fs/ntfs/NtfsAttributeList.h"
#include "fs/ntfs/NtfsDataRuns.h"
#include "fs/ntfs/NtfsFileProperties.h"
#include "fs/ntfs/NtfsLogPage.h"
#include "fs/ntfs/NtfsPropertyBuilder.h"
#include "fs/ntfs/NtfsRecord.h"
#include "fs/ntfs/NtfsRunList.h"
#include "storage/IStorageDevice.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Base record plus extension records patched in one work buffer.
constexpr std::size_t kWorkBufferBytes = 8192;
// Unnamed $DATA attributes looked at in each record.
constexpr int kDataAttributesPerRecord = 5;

// Stores v in little-endian order, as on disk; a field that does not fit in the image is left
// unwritten.
void PutU32(ntfs::MutableBytes image, std::size_t off, std::uint32_t v) {
    if (!platform::InRange(image.size(), off, 4)) return;
    for (int i = 0; i < 4; ++i) image[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A copy of the 1024 record bytes with the fix-up applied when it checks, so
// that undo offsets and mapping pairs see the real bytes at the stride ends.
void LoadRecordCopy(ntfs::Bytes from, ntfs::MutableBytes to) {
    // A shorter source leaves the rest of the target as it was, which is zero in the work buffer
    // of MergeDeletedFile.
    const std::size_t n = std::min(from.size(), to.size());
    std::memcpy(to.data(), from.data(), n);
    if (CheckNTFSRecordFixup(to)) ApplyNTFSRecordFixup(to);
}

// The collected views point into the image, so its buffer must stay in place while they are used.
// Named streams are left out but still take one of the five places.
void CollectDataAttributes(ntfs::Bytes image, std::vector<ntfs::Bytes>& out) {
    for (int i = 0; i < kDataAttributesPerRecord; ++i) {
        const auto a = FindNTFSAttribute(image, ntfs::kAttrData, i);
        if (!a) return;
        if (!CNTFSFileRecordAttribute::IsNamed(a->bytes)) out.push_back(a->bytes);
    }
}

}  // namespace

std::int64_t GetNTFSLogTargetRecord(std::int64_t targetVcn, std::uint16_t clusterBlockOffset,
                                    std::uint32_t clusterBytes, std::uint32_t recordSize) {
    if (targetVcn < 0 || clusterBytes == 0 || recordSize == 0) return -1;
    // With 4096-byte clusters and 1024-byte records, VCN 5 and block offset 2 give 5 * 4096 + 1024
    // = 21504, record 21. Block offset 1 gives 20992, which is inside a record, so the answer is
    // -1.
    const std::int64_t inCluster = std::int64_t{clusterBlockOffset} * 512;
    if (inCluster != 0 && inCluster >= clusterBytes) return -1;
    // Tested by division before the multiplication, because a VCN read from disk could overflow
    // the signed product.
    if (targetVcn > (std::numeric_limits<std::int64_t>::max() - inCluster) / clusterBytes) return -1;
    const std::int64_t place = targetVcn * clusterBytes + inCluster;
    if (place % recordSize != 0) return -1;
    return place / recordSize;
}

bool LessLogFileEntry(const NtfsLogEntry& a, const NtfsLogEntry& b) {
    if (a.recordOffset != b.recordOffset) return a.recordOffset < b.recordOffset;
    return a.attributeOffset < b.attributeOffset;
}

std::int64_t CNTFSLogFile::TargetRecord(const NtfsLogEntry& entry) const {
    return GetNTFSLogTargetRecord(entry.targetVcn, entry.clusterBlockOffset, ClusterBytes(), m_recordSize);
}

// Copies the undo images logged for one attribute of one record over the image, then sets the
// attribute's length to end where the last applied image ends. On false, neither the image nor
// outEnd has changed.
bool CNTFSLogFile::PatchAttributeFromLog(std::uint32_t recordNumber, std::size_t attributeOffset,
                                         ntfs::MutableBytes image, std::size_t& outEnd) {
    const std::uint16_t threshold = m_compressed ? kNtfsCompressedUndoThreshold : kNtfsUndoThreshold;
    std::vector<const NtfsLogEntry*> selected;
    // The length test is strict: with the threshold of 10, an undo image of 10 bytes is passed
    // over and one of 11 is taken. Entries that start at the attribute's first byte are left out.
    for (const NtfsLogEntry& e : m_entries)
        if (e.recordOffset == attributeOffset && e.attributeOffset != 0 && e.undoLength > threshold &&
            TargetRecord(e) == std::int64_t{recordNumber})
            selected.push_back(&e);
    if (selected.empty()) return false;
    // Ascending targets make the last image applied the one that starts furthest in, and it sets
    // the end. The sort is stable, so of entries with the same target the later one in m_entries
    // is written last and wins.
    std::stable_sort(selected.begin(), selected.end(),
                     [](const NtfsLogEntry* a, const NtfsLogEntry* b) { return LessLogFileEntry(*a, *b); });
    bool applied = false;
    std::size_t end = 0;
    for (const NtfsLogEntry* e : selected) {
        // Undo data must lie inside its log record, and its target inside the
        // record image; anything else is skipped, never written.
        const std::size_t from = ntfs::kLogRecordHeaderSize + e->undoOffset;
        // For an attribute at 256, an attribute offset of 64 and 24 undo bytes, the target is 320
        // and the end 344, so the new attribute length is 88.
        const std::size_t to = std::size_t{e->recordOffset} + e->attributeOffset;
        if (!platform::InRange(e->size, from, e->undoLength) || !platform::InRange(image.size(), to, e->undoLength))
            continue;
        // The check above bounds the read by the entry's size, so the record store must hold that
        // many bytes from storeOffset on.
        std::memcpy(image.data() + to, m_recordStore.data() + e->storeOffset + from, e->undoLength);
        end = to + e->undoLength;
        applied = true;
    }
    if (!applied) return false;
    outEnd = end;
    PutU32(image, attributeOffset + 4, static_cast<std::uint32_t>(end - attributeOffset));
    return true;
}

void CNTFSLogFile::ApplyLogToRecord(ntfs::MutableBytes image) {
    const std::uint32_t recordNumber = GetNTFSRecordNumberField(image);
    // All offsets are gathered before the first patch, because patching rewrites attribute lengths
    // and could lead a later walk astray.
    std::vector<std::size_t> offsets;
    for (int i = 0;; ++i) {
        const std::int64_t off = FindNTFSAttributeOffset(image, ntfs::kAttrData, i);
        if (off < 0) break;
        offsets.push_back(static_cast<std::size_t>(off));
    }
    bool last = false;
    std::size_t end = 0;
    // Only the result for the last $DATA attribute survives the loop. If an earlier one was
    // patched and the last was not, no end marker is written, as it would cut off the attributes
    // behind it.
    for (std::size_t off : offsets) last = PatchAttributeFromLog(recordNumber, off, image, end);
    // The patched attribute is the last one the record keeps; the bytes in use
    // follow it (end marker included) so that walks reach what was restored.
    if (last && platform::InRange(image.size(), end, 4)) {
        PutU32(image, end, ntfs::kAttrEnd);
        const std::size_t inUse = std::min(end + ntfs::kAttributeAlignment, image.size());
        PutU32(image, offsetof(ntfs::FileRecordHeader, bytesInUse), static_cast<std::uint32_t>(inUse));
    }
}

// Prefers an image with the same name and parent. A parent of -1 accepts the first image of that
// name, and without a parent match the first one of that name is still returned.
const CNTFSLogFile::RecordImage* CNTFSLogFile::FindRecordImage(const char* name, std::int64_t parent) const {
    if (!name) return nullptr;
    const RecordImage* sameName = nullptr;
    for (const RecordImage& image : m_images) {
        if (std::strcmp(image.properties->GetName(), name) != 0) continue;
        if (parent == -1 || image.parent == parent) return &image;
        if (!sameName) sameName = &image;
    }
    return sameName;
}

// Patches copies of the base record and its extension records, decodes runs from the first unnamed
// $DATA attribute found, and combines them with a matching record image if there is one. True
// means the repair was tried, not that size or runs changed.
bool CNTFSLogFile::MergeDeletedFile(ntfs::Bytes image, CNTFSFileProperties* properties, std::int64_t parent,
                                    const CNTFSRecordRefList* refs) {
    if (image.empty() || !properties || !m_device) return false;
    const RecordImage* match = FindRecordImage(properties->GetName(), parent);
    if (!match && (properties->GetAttributes() == kAttrFolder || !(properties->GetState() & kStateDeleted)))
        return false;
    // Must be set before the first patchSlot call, since PatchAttributeFromLog picks its undo
    // threshold by it.
    m_compressed = (properties->GetAttributes() & kAttrCompressed) != 0;

    // Room for the base record and seven extension records of 1024 bytes. It must not be resized
    // later, because the collected views point into it.
    std::vector<std::uint8_t> work(kWorkBufferBytes, 0);
    std::vector<ntfs::Bytes> collected;
    auto patchSlot = [&](std::size_t slot) {
        const ntfs::MutableBytes record(work.data() + slot, ntfs::kRecordCoreSize);
        ApplyLogToRecord(record);
        CollectDataAttributes(record, collected);
    };
    LoadRecordCopy(image, ntfs::MutableBytes(work).first(ntfs::kRecordCoreSize));
    patchSlot(0);

    if (refs) {
        const std::uint32_t sectorSize = m_device->GetSectorSize();
        // Sectors of 512 bytes need two per record; a 4096-byte sector is read whole and only its
        // first 1024 bytes are used. A sector size of 0 gives count 0, which ends the loop below
        // at once.
        const std::uint32_t count = sectorSize ? std::max<std::uint32_t>(1, ntfs::kRecordCoreSize / sectorSize) : 0;
        std::vector<std::uint8_t> read(std::size_t{count} * sectorSize);
        std::size_t slot = ntfs::kRecordCoreSize;
        for (const NtfsRecordRef& ref : refs->Items()) {
            if (slot + ntfs::kRecordCoreSize > work.size() || count == 0) break;
            // A record that cannot be read takes no slot, so the next one uses the same place.
            if (ref.sector < 0 || !m_device->ReadSectors(read.data(), ref.sector, count)) continue;
            LoadRecordCopy(read, ntfs::MutableBytes(work).subspan(slot, ntfs::kRecordCoreSize));
            patchSlot(slot);
            slot += ntfs::kRecordCoreSize;
        }
    }

    std::unique_ptr<IDataRunList> runs;
    std::int64_t dataSize = 0;
    // The base record is collected first, so its unnamed $DATA goes before those of extension
    // records; later ones are not decoded.
    if (!collected.empty() && collected.front().size() < ntfs::kRecordCoreSize) {
        const std::vector<std::uint8_t> attribute(collected.front().begin(), collected.front().end());
        CNTFSRunList extents;
        std::int64_t lowestVcn = 0;
        DecodeNTFSAttributeRuns(attribute, dataSize, lowestVcn, extents);
        extents.SortByVcn();
        runs = MakeNTFSNonResidentRunList(extents, nullptr);
    }
    if (match) {
        // Runs decoded from the patched record take precedence over those of the matching image,
        // but the size comes from the image in both cases.
        if (!runs) runs = match->properties->CreateDataRunList();
        properties->SetDataRuns(runs.get());
        properties->SetFileSize(match->properties->GetFileSize());
    } else if (runs) {
        std::int64_t clusters = 0;
        for (const DataRun& run : runs->Runs()) clusters += run.length;
        // Runs of 3 and 5 clusters of 4096 bytes allocate 32768 bytes: a data size of 30000 is
        // kept, while 0 or 40000 is replaced by 32768.
        const std::int64_t allocated = clusters * ClusterBytes();
        // The restored attribute's own data size, when the undo data brought
        // it back and it fits the runs; else every cluster counts.
        properties->SetFileSize(dataSize > 0 && dataSize <= allocated ? dataSize : allocated);
        properties->SetDataRuns(runs.get());
    }
    return true;
}
