#include "fs/ntfs/NtfsMountWrites.h"

#include "fs/ntfs/NtfsLayout.h"

#include <algorithm>
#include <vector>

namespace {

constexpr std::uint32_t kFileMagic = 0x454C4946;  // "FILE"
constexpr std::uint32_t kVolumeRecord = 3;
// $Volume's volume information: a resident attribute of 24 bytes of header
// and a value of 12, whose flags lie at 10 of the value.
constexpr std::uint32_t kAttrVolumeInformation = 0x70;
constexpr std::uint32_t kVolumeInformationLength = 0x28;
constexpr std::uint32_t kVolumeInformationValue = 12;
constexpr std::size_t kVolumeFlagsAt = 10;
constexpr std::size_t kLsnAt = offsetof(ntfs::FileRecordHeader, lsn);
constexpr std::size_t kUsaOffsetAt = offsetof(ntfs::FileRecordHeader, usaOffset);
constexpr std::size_t kRecordNumberAt = offsetof(ntfs::FileRecordHeader, recordNumber);
constexpr std::size_t kAllocatedAt = offsetof(ntfs::FileRecordHeader, allocatedSize);

void Whole(std::size_t offset, std::size_t length, std::size_t limit, MountWrittenBytes& out) {
    for (std::size_t i = offset; i < offset + length && i < limit; ++i) out.push_back(MountWrittenByte{i, 0xFF});
}

// The last two bytes of each 512 of [from, to): where a record keeps its
// update sequence number.
void StrideEnds(std::size_t from, std::size_t to, MountWrittenBytes& out) {
    for (std::size_t end = from + ntfs::kStride; end <= to; end += ntfs::kStride) Whole(end - 2, 2, to, out);
}

// The volume flags of each volume information the sector holds (at an
// attribute's alignment; it may lie in a record's second half).
std::vector<std::size_t> VolumeFlags(const platform::ByteReader& r, MountWrittenBytes& out) {
    std::vector<std::size_t> found;
    for (std::size_t a = 0; a + ntfs::kResidentHeaderSize + kVolumeInformationValue <= r.size();
         a += ntfs::kAttributeAlignment) {
        if (r.U32Or(a) != kAttrVolumeInformation || r.U32Or(a + 4) != kVolumeInformationLength || r.U8Or(a + 8) != 0 ||
            r.U32Or(a + 16) != kVolumeInformationValue || r.U16Or(a + 20) != ntfs::kResidentHeaderSize)
            continue;
        Whole(a + ntfs::kResidentHeaderSize + kVolumeFlagsAt, 2, r.size(), out);
        found.push_back(a);
    }
    return found;
}

// When $Volume's record starts at `at` (it holds volume information found
// at `flags`, or says its number): what writing it changes.
void VolumeRecordHeader(const platform::ByteReader& r, std::size_t at, const std::vector<std::size_t>& flags,
                        MountWrittenBytes& out) {
    if (at + sizeof(ntfs::FileRecordHeader) > r.size() || r.U32Or(at) != kFileMagic) return;
    const std::size_t usaOffset = r.U16Or(at + kUsaOffsetAt);
    const std::size_t recordBytes =
        std::clamp<std::size_t>(r.U32Or(at + kAllocatedAt), ntfs::kRecordCoreSize, ntfs::kMaxRecordSize);
    const std::size_t end = std::min(r.size(), at + recordBytes);
    const bool holdsFlags = std::any_of(flags.begin(), flags.end(), [&](std::size_t f) { return f > at && f < end; });
    const bool numbered = usaOffset >= sizeof(ntfs::FileRecordHeader);
    if (!holdsFlags && !(numbered && r.U32Or(at + kRecordNumberAt) == kVolumeRecord)) return;
    Whole(at + kLsnAt, sizeof(std::int64_t), end, out);
    Whole(at + usaOffset, 2, end, out);
    StrideEnds(at, end, out);
}

}  // namespace

void NtfsMountWrittenBytes(platform::Bytes sector, MountWrittenBytes& out) {
    const platform::ByteReader r(sector);
    const std::vector<std::size_t> flags = VolumeFlags(r, out);
    if (r.U32Or(0) == kFileMagic) {
        // A sector of 4 KiB may hold four records of 1 KiB.
        for (std::size_t at = 0; at < r.size(); at += ntfs::kRecordCoreSize) VolumeRecordHeader(r, at, flags, out);
        return;
    }
    // A record's later half: its stride ends, where it holds the flags or
    // nothing but them.
    const bool onlyStrideEnd =
        sector.size() > 2 && std::all_of(sector.begin(), sector.end() - 2, [](std::uint8_t b) { return b == 0; });
    if (!flags.empty() || onlyStrideEnd) StrideEnds(0, sector.size(), out);
}
