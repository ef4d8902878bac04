/*
 * Tests directory index records in stages, from a cheap look at the header to a walk over the
 * entries. ValidateNTFSIndexRecord chains the stages and stops at the first that fails. The fix-up
 * has to come before the entry walk, because until then the last two bytes of each stride hold the
 * update sequence number instead of entry data. The accessors read single fields and return a
 * default when the image is too short for them.
 */
#include "fs/ntfs/NtfsIndexRecord.h"

#include "fs/ntfs/NtfsFixup.h"
#include "platform/os/ByteReader.h"

#include <cstddef>
#include <cstring>
#include <vector>

using ntfs::IndexEntryHeader;
using ntfs::IndexRecordHeader;

namespace {

constexpr std::uint16_t kEntryHasSubNode = 1;
constexpr std::uint16_t kEntryLast = 2;
constexpr std::uint16_t kEntryHeaderBytes = 16;

}  // namespace

bool IsNTFSIndexMagic(ntfs::Bytes image) { return image.size() >= 4 && std::memcmp(image.data(), "INDX", 4) == 0; }

bool IsValidNTFSIndexRecord(ntfs::Bytes image) {
    if (!IsNTFSIndexMagic(image)) return false;
    platform::ByteReader r(image);
    const auto allocated = r.U32(offsetof(IndexRecordHeader, allocatedBytes));
    const auto inUse = r.U32(offsetof(IndexRecordHeader, bytesInUse));
    const auto count = r.U16(offsetof(IndexRecordHeader, usaCount));
    const auto entries = r.U32(offsetof(IndexRecordHeader, entriesOffset));
    const auto usaOffset = r.U16(offsetof(IndexRecordHeader, usaOffset));
    // These tests catch only an image too short to hold the field; a stored 0 passes here and
    // meets the range tests below.
    if (!allocated || !inUse || !count || !entries || !usaOffset) return false;
    if (*allocated > image.size() || *inUse > *allocated || *count > 16) return false;
    // A count of 0 wraps to 65535 strides, which the next test refuses for an image below 65535 x
    // 512 bytes.
    const auto strides = static_cast<std::uint16_t>(*count - 1);
    if (strides > image.size() / 512) return false;
    // The allocated size counts from byte 24, so adding the entries offset makes up for the header
    // in front. With 4072 allocated and entries at 40, 4112 >> 9 gives 8 strides, which needs a
    // count of 9; 4072 alone would give 7.
    if (strides != static_cast<std::uint16_t>((std::uint64_t{*allocated} + *entries) >> 9)) return false;
    // The array must start behind the 40-byte header, so that it cannot overlap the fields read
    // above.
    return *usaOffset >= 40 && *usaOffset <= 256;
}

namespace {

std::size_t IndexUsaOffset(ntfs::Bytes image) {
    return platform::ByteReader(image).U16Or(offsetof(IndexRecordHeader, usaOffset));
}
// All count - 1 strides; none for a count of 0 or 1.
unsigned IndexFixupStrides(ntfs::Bytes image) {
    const unsigned count = platform::ByteReader(image).U16Or(offsetof(IndexRecordHeader, usaCount));
    return count <= 1 ? 0 : count - 1;
}

}  // namespace

bool CheckNTFSIndexFixup(ntfs::Bytes image) {
    const unsigned strides = IndexFixupStrides(image);
    return strides == 0 || ntfs::CheckFixupStrides(image, IndexUsaOffset(image), strides);
}

bool ApplyNTFSIndexFixup(ntfs::MutableBytes image) {
    // The check covers all strides before the first byte is written, so a record that fails it is
    // left unchanged.
    return CheckNTFSIndexFixup(image) && ntfs::ApplyFixupStrides(image, IndexUsaOffset(image), IndexFixupStrides(image));
}

bool UndoNTFSIndexFixup(ntfs::MutableBytes image) {
    return ntfs::UndoFixupStrides(image, IndexUsaOffset(image), IndexFixupStrides(image));
}

bool CheckNTFSIndexEntries(ntfs::Bytes image) {
    platform::ByteReader r(image);
    const auto entriesOffset = r.U32(offsetof(IndexRecordHeader, entriesOffset));
    const auto inUse = r.U32(offsetof(IndexRecordHeader, bytesInUse));
    if (!entriesOffset || !inUse) return false;
    // Both fields count from the index header at 24: the entries run from
    // 24 + entries offset to 24 + bytes in use.
    const std::uint64_t start = ntfs::kIndexHeaderStart + std::uint64_t{*entriesOffset};
    const std::uint64_t end = ntfs::kIndexHeaderStart + std::uint64_t{*inUse};
    // Read even when the first entry is the end entry, which has no key. The value is then not
    // compared with anything, but the image must still hold these eight bytes.
    const auto parent = r.U64(start + offsetof(IndexEntryHeader, parentReference));
    if (!parent) return false;
    // The minimum length of 16 enforced below makes pos grow on each pass, so a zero length cannot
    // loop forever.
    for (std::uint64_t pos = start; pos < end;) {
        const auto flags = r.U16(pos + offsetof(IndexEntryHeader, flags));
        const auto length = r.U16(pos + offsetof(IndexEntryHeader, length));
        if (!flags || !length) return false;
        // Every entry holds at least its 16-byte header and lies inside the
        // bytes in use; a shorter or overlong one is damage, not an end.
        if (*length < kEntryHeaderBytes || pos + *length > end || !r.Has(pos, *length)) return false;
        // Tested as a bit, so an end entry that also has a sub-node (flags 3) ends the walk too.
        if (*flags & kEntryLast) return true;
        if (*flags != kEntryHasSubNode) {
            // The key fields read below must lie inside the entry.
            if (*length < sizeof(IndexEntryHeader)) return false;
            const auto allocated = r.I64(pos + offsetof(IndexEntryHeader, allocatedSize));
            const auto real = r.I64(pos + offsetof(IndexEntryHeader, realSize));
            const auto entryParent = r.U64(pos + offsetof(IndexEntryHeader, parentReference));
            if (!allocated || !real || !entryParent) return false;
            if (*allocated < *real || *entryParent != *parent) return false;
        }
        pos += *length;
    }
    // Reached when the entries fill the bytes in use without an end entry, or when start is not
    // below end; both pass.
    return true;
}

bool ValidateNTFSIndexRecord(ntfs::Bytes image) {
    // Runs on the caller's bytes first, so that data without a plausible header costs no copy.
    if (!IsValidNTFSIndexRecord(image)) return false;
    // Fixed up on a private copy: the caller's bytes are never changed.
    std::vector<std::uint8_t> copy(image.begin(), image.end());
    return ApplyNTFSIndexFixup(copy) && CheckNTFSIndexEntries(copy);
}

std::int64_t GetNTFSIndexVcn(ntfs::Bytes image) {
    return platform::ByteReader(image).I64(offsetof(IndexRecordHeader, vcn)).value_or(0);
}
std::int64_t GetNTFSIndexLsn(ntfs::Bytes image) {
    return platform::ByteReader(image).I64(offsetof(IndexRecordHeader, lsn)).value_or(0);
}
std::int64_t GetNTFSIndexFirstParent(ntfs::Bytes image) {
    platform::ByteReader r(image);
    const std::uint64_t start = ntfs::kIndexHeaderStart + std::uint64_t{r.U32Or(offsetof(IndexRecordHeader, entriesOffset))};
    const auto parent = r.U64(start + offsetof(IndexEntryHeader, parentReference));
    // The upper 16 bits of a file reference are a sequence number: 0x0005000000000005 gives record
    // 5.
    return parent ? static_cast<std::int64_t>(*parent & ntfs::kRecordNumberMask) : -1;
}

bool IsAtNTFSUnitPosition(std::int64_t position, std::int64_t expected, std::int64_t base, std::int64_t unit) {
    std::int64_t delta = 0;
    if (unit == 0 || __builtin_sub_overflow(position, base, &delta)) return false;
    if (unit == -1) return false;  // INT64_MIN / -1 overflows; no caller uses a negative unit
    // With base 1000 and unit 8, position 1016 is unit 2, while 1020 leaves a remainder of 4 and
    // fails for any expected number.
    return delta % unit == 0 && delta / unit == expected;
}
