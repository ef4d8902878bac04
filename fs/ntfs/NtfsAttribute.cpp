/*
 * Finds, counts and checks the attributes of an NTFS file record and reads their fields. The
 * searches, the count and the record check share WalkNTFSAttributes, whose callback answers false
 * to end the walk. The validity checks treat a field that lies outside the bytes as a failure,
 * while the plain accessors answer 0 for it, so a 0 from them can also mean that the field is
 * missing. The accessors do not check which form an attribute has, so callers must know whether it
 * is resident before they read fields of one form.
 */
#include "fs/ntfs/NtfsAttribute.h"

#include "fs/ntfs/NtfsRunList.h"
#include "platform/os/Text.h"

#include <algorithm>
#include <cstdint>

using ntfs::AttributeHeader;
using ntfs::FileNameAttribute;
using ntfs::NonResidentAttributeHeader;
using ntfs::ResidentAttributeHeader;
using ntfs::StandardInformationAttribute;

// The index counts from 0 among the attributes of this type only. A negative index, or one past
// the last match, gives an empty answer.
std::optional<NtfsAttributeRef> FindNTFSAttribute(ntfs::Bytes image, std::uint32_t type, int index) {
    std::optional<NtfsAttributeRef> found;
    if (index < 0) return found;
    int seen = 0;
    WalkNTFSAttributes(image, [&](const NtfsAttributeRef& a) {
        if (a.type != type) return true;
        // With index 1 the first match sees 0 < 1 and is passed over; the second sees 1 < 1 fail
        // and is taken.
        if (seen++ < index) return true;
        found = a;
        return false;
    });
    return found;
}

// The answer is -1 when there is no such attribute, since 0 would be a possible offset.
std::int64_t FindNTFSAttributeOffset(ntfs::Bytes image, std::uint32_t type, int index) {
    auto a = FindNTFSAttribute(image, type, index);
    return a ? static_cast<std::int64_t>(a->offset) : -1;
}

int CountNTFSAttributes(ntfs::Bytes image, std::uint32_t type) {
    int count = 0;
    // The walk's own answer is not looked at: if it breaks off early, the count covers the
    // attributes met until then.
    WalkNTFSAttributes(image, [&](const NtfsAttributeRef& a) {
        if (a.type == type) ++count;
        return true;
    });
    return count;
}

// The record's own count of used bytes is held to the bytes really there: 5000 in a 1024-byte
// image gives 1024. An image too short to hold the field gives 0. ValidateNTFSAttributes relies on
// this bound when it takes the first bytes of the image.
std::size_t GetNTFSAttributeWalkEnd(ntfs::Bytes image) {
    const std::uint32_t inUse = platform::ByteReader(image).U32Or(offsetof(ntfs::FileRecordHeader, bytesInUse));
    return std::min<std::size_t>(inUse, image.size());
}

namespace {

// lowest <= highest + 1 without overflowing at the ends of the range.
bool VcnRangeIsOrdered(std::int64_t lowest, std::int64_t highest) {
    // Adding 1 to INT64_MAX would overflow, so that case is answered first; every lowest VCN fits
    // below it. An empty range such as lowest 0, highest -1 is allowed.
    return highest == INT64_MAX || lowest <= highest + 1;
}

bool IsValidResidentHeader(const platform::ByteReader& r, std::uint32_t length) {
    if (length < ntfs::kResidentHeaderSize) return false;
    const auto valueLength = r.U32(offsetof(ResidentAttributeHeader, valueLength));
    const auto valueOffset = r.U16(offsetof(ResidentAttributeHeader, valueOffset));
    // The sum is made in 64 bits, as a value length near 4 GiB would wrap in 32 and seem to fit. A
    // value of 100 bytes at offset 24 needs a length of at least 124.
    return valueLength && valueOffset && std::uint64_t{length} >= std::uint64_t{*valueOffset} + *valueLength;
}

bool IsValidNonResidentHeader(const platform::ByteReader& r, std::uint32_t length) {
    if (length < ntfs::kNonResidentHeaderSize) return false;
    const auto lowest = r.I64(offsetof(NonResidentAttributeHeader, lowestVcn));
    const auto highest = r.I64(offsetof(NonResidentAttributeHeader, highestVcn));
    const auto pairsOffset = r.U16(offsetof(NonResidentAttributeHeader, mappingPairsOffset));
    const auto allocated = r.I64(offsetof(NonResidentAttributeHeader, allocatedSize));
    const auto dataSize = r.I64(offsetof(NonResidentAttributeHeader, dataSize));
    const auto initialized = r.I64(offsetof(NonResidentAttributeHeader, initializedSize));
    if (!lowest || !highest || !pairsOffset || !allocated || !dataSize || !initialized) return false;
    if (!VcnRangeIsOrdered(*lowest, *highest)) return false;
    // The sizes must nest: the initialized part within the data, the data within the allocated
    // space.
    if (*initialized > *dataSize || *dataSize > *allocated) return false;
    // Lets IsValidNTFSAttribute subtract the offset from the length without wrapping below zero.
    return length >= *pairsOffset;
}

}  // namespace

// Takes the bytes from the attribute's start on, which may run past its end. The length field is
// therefore checked against them first, and the later checks are bounded by that length rather
// than by the span.
bool IsValidNTFSAttribute(ntfs::Bytes attribute) {
    platform::ByteReader r(attribute);
    const std::uint64_t bytesLeft = attribute.size();
    const auto length = r.U32(offsetof(AttributeHeader, length));
    // Sixteen bytes hold the header part common to both forms. A length larger than the bytes left
    // would lead the later checks outside them.
    if (bytesLeft <= 15 || !length || bytesLeft < *length) return false;
    const auto nonResident = r.U8(offsetof(AttributeHeader, nonResident));
    const auto nameLength = r.U8(offsetof(AttributeHeader, nameLength));
    const auto nameOffset = r.U16(offsetof(AttributeHeader, nameOffset));
    if (!nonResident || !nameLength || !nameOffset) return false;
    // A name reaching past its attribute would be read from the next one.
    if (*nameLength != 0 && std::uint64_t{*nameOffset} + 2u * *nameLength > *length) return false;
    if (*nonResident == 0) return IsValidResidentHeader(r, *length);
    if (!IsValidNonResidentHeader(r, *length)) return false;
    // Only $DATA has its mapping pairs decoded here; other non-resident attributes pass on their
    // header alone.
    if (r.U32Or(offsetof(AttributeHeader, type)) != ntfs::kAttrData) return true;
    const std::uint16_t pairsOffset = r.U16Or(offsetof(NonResidentAttributeHeader, mappingPairsOffset));
    // The span ends with the attribute, so the pairs cannot run on into the next one.
    return CheckNTFSMappingPairs(attribute.subspan(pairsOffset, *length - pairsOffset));
}

// Stops at the first attribute that fails. A walk that meets no attribute leaves ok true, so the
// walk's own answer then decides alone.
bool ValidateNTFSAttributes(ntfs::Bytes image) {
    bool ok = true;
    const ntfs::Bytes inUse = image.first(GetNTFSAttributeWalkEnd(image));
    const bool walked = WalkNTFSAttributes(image, [&](const NtfsAttributeRef& a) {
        // Runs to the end of the bytes in use, not of the image, so that an attribute whose length
        // reaches into the unused tail is refused.
        const auto rest = inUse.subspan(a.offset);
        // Attributes start and end on 8-byte boundaries. A $FILE_NAME's
        // characters are not judged: a name no file can have here (a '/',
        // say) is made safe where it is shown and written, its file kept.
        ok = a.offset % ntfs::kAttributeAlignment == 0 && a.bytes.size() % ntfs::kAttributeAlignment == 0 &&
             IsValidNTFSAttribute(rest);
        return ok;
    });
    return walked && ok;
}

// --- accessors ---------------------------------------------------------------

std::uint32_t CNTFSFileRecordAttribute::GetType(ntfs::Bytes a) {
    return platform::ByteReader(a).U32Or(offsetof(AttributeHeader, type));
}
std::uint32_t CNTFSFileRecordAttribute::GetLength(ntfs::Bytes a) {
    return platform::ByteReader(a).U32Or(offsetof(AttributeHeader, length));
}
// Any value but 0 counts as non-resident. An attribute too short to hold the byte reads as
// resident.
bool CNTFSFileRecordAttribute::IsNonResident(ntfs::Bytes a) {
    return platform::ByteReader(a).U8Or(offsetof(AttributeHeader, nonResident)) != 0;
}
std::uint8_t CNTFSFileRecordAttribute::GetNameLength(ntfs::Bytes a) {
    return platform::ByteReader(a).U8Or(offsetof(AttributeHeader, nameLength));
}
std::uint16_t CNTFSFileRecordAttribute::GetFlags(ntfs::Bytes a) {
    return platform::ByteReader(a).U16Or(offsetof(AttributeHeader, flags));
}
// Has a meaning only for a resident attribute: a non-resident one keeps part of its lowest VCN at
// this offset.
std::uint32_t CNTFSFileRecordAttribute::GetValueLength(ntfs::Bytes a) {
    return platform::ByteReader(a).U32Or(offsetof(ResidentAttributeHeader, valueLength));
}
std::uint16_t CNTFSFileRecordAttribute::GetValueOffset(ntfs::Bytes a) {
    return platform::ByteReader(a).U16Or(offsetof(ResidentAttributeHeader, valueOffset));
}
std::optional<ntfs::Bytes> CNTFSFileRecordAttribute::GetResidentValue(ntfs::Bytes a) {
    // The form is tested first, because in a non-resident attribute the value's offset and length
    // would be read out of other fields.
    if (IsNonResident(a)) return std::nullopt;
    return platform::ByteReader(a).Span(GetValueOffset(a), GetValueLength(a));
}

// A 0 is also the usual VCN of an attribute's first piece, so it does not tell a missing field
// from a real start.
std::int64_t CNTFSFileRecordDataRunsAttribute::GetLowestVcn(ntfs::Bytes a) {
    return platform::ByteReader(a).I64(offsetof(NonResidentAttributeHeader, lowestVcn)).value_or(0);
}
std::int64_t CNTFSFileRecordDataRunsAttribute::GetHighestVcn(ntfs::Bytes a) {
    return platform::ByteReader(a).I64(offsetof(NonResidentAttributeHeader, highestVcn)).value_or(0);
}
std::uint16_t CNTFSFileRecordDataRunsAttribute::GetMappingPairsOffset(ntfs::Bytes a) {
    return platform::ByteReader(a).U16Or(offsetof(NonResidentAttributeHeader, mappingPairsOffset));
}
std::int64_t CNTFSFileRecordDataRunsAttribute::GetAllocatedSize(ntfs::Bytes a) {
    return platform::ByteReader(a).I64(offsetof(NonResidentAttributeHeader, allocatedSize)).value_or(0);
}
std::int64_t CNTFSFileRecordDataRunsAttribute::GetDataSize(ntfs::Bytes a) {
    return platform::ByteReader(a).I64(offsetof(NonResidentAttributeHeader, dataSize)).value_or(0);
}
std::int64_t CNTFSFileRecordDataRunsAttribute::GetInitializedSize(ntfs::Bytes a) {
    return platform::ByteReader(a).I64(offsetof(NonResidentAttributeHeader, initializedSize)).value_or(0);
}
ntfs::Bytes CNTFSFileRecordDataRunsAttribute::GetMappingPairs(ntfs::Bytes a) {
    // The end is the smaller of the recorded length and the bytes given, so neither a wrong length
    // nor a short span leads outside. With length 72 and offset 64 the pairs are the last 8 bytes;
    // an offset at or past the end gives an empty span.
    const std::size_t end = std::min<std::size_t>(GetLength(a), a.size());
    const std::size_t begin = GetMappingPairsOffset(a);
    if (begin >= end) return {};
    return a.subspan(begin, end - begin);
}

// FileNameAttribute counts its offsets from the attribute's start, header included, so these
// accessors take the whole attribute and not the value GetResidentValue answers.
std::uint64_t CNTFSFileRecordFileNameAttribute::GetParentReference(ntfs::Bytes a) {
    return platform::ByteReader(a).U64Or(offsetof(FileNameAttribute, parentReference));
}
std::int64_t CNTFSFileRecordFileNameAttribute::GetParentRecordNumber(ntfs::Bytes a) {
    // The upper 16 bits of a reference hold the sequence number and are masked off:
    // 0x0003000000000029 gives record 41.
    return static_cast<std::int64_t>(GetParentReference(a) & ntfs::kRecordNumberMask);
}
std::int64_t CNTFSFileRecordFileNameAttribute::GetCreationTime(ntfs::Bytes a) {
    return platform::ByteReader(a).I64(offsetof(FileNameAttribute, creationTime)).value_or(0);
}
std::int64_t CNTFSFileRecordFileNameAttribute::GetModificationTime(ntfs::Bytes a) {
    return platform::ByteReader(a).I64(offsetof(FileNameAttribute, modificationTime)).value_or(0);
}
std::int64_t CNTFSFileRecordFileNameAttribute::GetAccessTime(ntfs::Bytes a) {
    return platform::ByteReader(a).I64(offsetof(FileNameAttribute, accessTime)).value_or(0);
}
// NTFS does not keep this copy of the size in step with the file; the size in $DATA is the one
// that counts.
std::int64_t CNTFSFileRecordFileNameAttribute::GetRealSize(ntfs::Bytes a) {
    return platform::ByteReader(a).I64(offsetof(FileNameAttribute, realSize)).value_or(0);
}
std::uint32_t CNTFSFileRecordFileNameAttribute::GetFileFlags(ntfs::Bytes a) {
    return platform::ByteReader(a).U32Or(offsetof(FileNameAttribute, flags));
}
std::uint8_t CNTFSFileRecordFileNameAttribute::GetFileNameLength(ntfs::Bytes a) {
    return platform::ByteReader(a).U8Or(offsetof(FileNameAttribute, nameLength));
}
std::uint8_t CNTFSFileRecordFileNameAttribute::GetNamespace(ntfs::Bytes a) {
    const std::uint8_t ns = platform::ByteReader(a).U8Or(offsetof(FileNameAttribute, nameSpace));
    // NTFS defines 0 to 3. Anything above 4 is folded into 4, so a caller has five values to
    // handle.
    return ns > 4 ? 4 : ns;
}
ntfs::Bytes CNTFSFileRecordFileNameAttribute::GetNameBytes(ntfs::Bytes a) {
    constexpr std::size_t kName = sizeof(FileNameAttribute);
    const std::size_t end = std::min<std::size_t>(GetLength(a), a.size());
    if (end <= kName) return {};
    // The name's length byte is held to the whole units that fit: a length of 20 with 31 bytes
    // left gives 15 units, 30 bytes. The name is thus shortened, not refused, and never ends in
    // half a unit.
    const std::size_t units = std::min<std::size_t>(GetFileNameLength(a), (end - kName) / 2);
    return a.subspan(kName, 2 * units);
}
std::u16string CNTFSFileRecordFileNameAttribute::GetName(ntfs::Bytes a) {
    const auto bytes = GetNameBytes(a);
    // The size passed on is in bytes, not in UTF-16 units.
    return platform::Utf16LeBytesToText(bytes.data(), bytes.size());
}

std::optional<NtfsStandardInformation> GetNTFSStandardInformation(ntfs::Bytes a) {
    platform::ByteReader r(a);
    const std::uint64_t length = CNTFSFileRecordAttribute::GetLength(a);
    // With a value offset of 24 the attribute must be at least 64 bytes long. A missing length
    // reads as 0 and fails here too.
    if (length < std::uint64_t{CNTFSFileRecordAttribute::GetValueOffset(a)} + 40) return std::nullopt;
    NtfsStandardInformation si;
    const auto c = r.I64(offsetof(StandardInformationAttribute, creationTime));
    const auto m = r.I64(offsetof(StandardInformationAttribute, modificationTime));
    const auto t = r.I64(offsetof(StandardInformationAttribute, accessTime));
    const auto f = r.U32(offsetof(StandardInformationAttribute, fileAttributes));
    // The fields are read at fixed offsets: they must lie inside the attribute.
    if (!c || !m || !t || !f || length < offsetof(StandardInformationAttribute, fileAttributes) + 4) return std::nullopt;
    // Filled only once all four fields were read, so a caller gets a complete set or none.
    si.creationTime = *c;
    si.modificationTime = *m;
    si.accessTime = *t;
    si.fileAttributes = *f;
    return si;
}
