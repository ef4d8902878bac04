/*
 * Converts a row to and from its fixed-size stored form. The encoder writes the fields in
 * sequence, so each one's position follows from the sizes before it, while the decoder reads at
 * named offsets; a change to one must be matched in the other. The entry kind selects whether the
 * area before the disk text holds extents or an image-set path. Mount path and devices are not
 * carried over.
 */
#include "storage/collection/PartitionEntryRecord.h"

#include "platform/os/Text.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace pr = partition_record;

namespace {

// Writes text (cut to maxBytes at a character boundary) zero-padded to field bytes.
void PutText(platform::ByteWriter& w, std::string_view text, std::size_t maxBytes, std::size_t field) {
    const std::string_view cut = platform::CutUtf8View(text, maxBytes);
    w.Raw(cut.data(), cut.size());
    // Each caller's maxBytes is smaller than its field, so the subtraction cannot wrap and at
    // least one zero ends the text.
    w.Zeros(field - cut.size());
}

// The zero-terminated text of a field, cut like the encoder cuts it.
std::string GetText(platform::ByteReader r, std::size_t offset, std::size_t field, std::size_t maxBytes) {
    const auto bytes = r.Span(offset, field);
    if (!bytes) return {};
    const auto* chars = reinterpret_cast<const char*>(bytes->data());
    const std::size_t length = ::strnlen(chars, field);
    return platform::CutUtf8(std::string_view(chars, length), maxBytes);
}

}  // namespace

PartitionEntryBytes EncodePartitionEntry(const PartitionEntry& entry) {
    platform::ByteWriter w;
    w.LE<std::int32_t>(entry.entryKind);
    w.U32(0);  // partition device: a pointer of this process
    w.LE<std::int32_t>(entry.dynamicVolume ? 1 : 0);
    w.LE<std::int32_t>(ToStoredCode(entry.fileSystemType));
    w.U8(0);  // drive letter
    PutText(w, entry.label, PartitionEntry::kLabelBytes, pr::kLabelField);
    w.U32(entry.reserved);
    w.LE<std::int32_t>(entry.usb ? 1 : 0);
    if (entry.entryKind == 0) {
        const std::size_t used = std::min(entry.extents.size(), PartitionEntry::kMaxExtents);
        for (std::size_t i = 0; i < used; ++i) {
            w.LE<std::int64_t>(entry.extents[i].firstSector);
            w.LE<std::int64_t>(entry.extents[i].sectorCount);
            w.U32(0);  // disk device: a pointer of this process
        }
        // Pads the unused slots so that the disk text keeps its offset: 2 extents take 40 bytes,
        // and 30 * 20 = 600 zeros complete the table's 640.
        w.Zeros((PartitionEntry::kMaxExtents - used) * pr::kExtentSize);
    } else {
        // Leaves 280 - 125 = 155 zero bytes before the path, whose field then fills the 765 - 280
        // = 485 bytes up to the disk text.
        w.Zeros(pr::kImageSetPathOffset - pr::kExtentsOffset);
        PutText(w, entry.imageSetPath, PartitionEntry::kImageSetPathBytes, pr::kDiskTextOffset - pr::kImageSetPathOffset);
    }
    PutText(w, entry.diskText, PartitionEntry::kDiskTextBytes, pr::kDiskTextField);

    PartitionEntryBytes out{};
    // The copy needs the writes above to add up to the full record: 125 bytes before the extents,
    // 640 for them or the path, and 512 of disk text make 1277.
    std::copy_n(w.data().begin(), pr::kSize, out.begin());
    return out;
}

std::optional<PartitionEntry> DecodePartitionEntry(platform::Bytes bytes) {
    // This check puts every fixed offset below in range, which is why the optional results of the
    // reads are dereferenced without a test.
    if (bytes.size() < pr::kSize) return std::nullopt;
    const platform::ByteReader r(bytes.first(pr::kSize));
    PartitionEntry entry;
    entry.entryKind = *r.I32(pr::kKindOffset);
    entry.dynamicVolume = *r.I32(pr::kDynamicOffset) != 0;
    // A number that names no file system reads as an unrecognised one.
    entry.fileSystemType = TypeCodeFromStored(*r.I32(pr::kFileSystemOffset)).value_or(FsType::kUnknown);
    entry.label = GetText(r, pr::kLabelOffset, pr::kLabelField, PartitionEntry::kLabelBytes);
    entry.reserved = *r.U32(pr::kReservedOffset);
    entry.usb = *r.I32(pr::kUsbOffset) != 0;
    if (entry.entryKind == 0) {
        for (std::size_t i = 0; i < PartitionEntry::kMaxExtents; ++i) {
            const std::size_t at = pr::kExtentsOffset + i * pr::kExtentSize;
            PartitionExtent extent;
            extent.firstSector = *r.I64(at);
            extent.sectorCount = *r.I64(at + 8);
            if (extent.firstSector == 0 && extent.sectorCount == 0) break;
            entry.extents.push_back(extent);
        }
    } else {
        entry.imageSetPath = GetText(r, pr::kImageSetPathOffset, pr::kDiskTextOffset - pr::kImageSetPathOffset,
                                     PartitionEntry::kImageSetPathBytes);
    }
    entry.diskText = GetText(r, pr::kDiskTextOffset, pr::kDiskTextField, PartitionEntry::kDiskTextBytes);
    return entry;
}
