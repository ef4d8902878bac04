// The attributes of an MFT record: the bounded walk with lookups by type and
// index, the tests of single attributes, and field accessors for attribute
// headers, $STANDARD_INFORMATION and $FILE_NAME.
#pragma once

#include "fs/ntfs/NtfsLayout.h"
#include "platform/os/ByteReader.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One attribute inside a record image: its bytes (exactly its length; the walk
// never hands out an attribute that does not fit in the image), its offset and
// its type.
struct NtfsAttributeRef {
    ntfs::Bytes bytes;
    std::size_t offset = 0;
    std::uint32_t type = 0;
};

// The end of a record's attributes: its bytes in use, cut to the image.
std::size_t GetNTFSAttributeWalkEnd(ntfs::Bytes image);

// Calls visit(attribute) for each attribute in walk order from the first-
// attribute offset while the offset is below the record's bytes in use,
// stopping at the end marker, after an attribute of length 0 (handed out with
// no bytes), or when visit returns false. Answers false when the walk met a
// bad field (a header or an attribute that does not fit in the bytes in use).
template <typename Visit>
bool WalkNTFSAttributes(ntfs::Bytes image, Visit&& visit);

std::optional<NtfsAttributeRef> FindNTFSAttribute(ntfs::Bytes image, std::uint32_t type, int index);
std::int64_t FindNTFSAttributeOffset(ntfs::Bytes image, std::uint32_t type, int index);
// Counts what FindNTFSAttribute walks, so lookups across records agree.
int CountNTFSAttributes(ntfs::Bytes image, std::uint32_t type);

// attribute: from the attribute's first byte to the end of the record's bytes
// in use (its size is the bytes left). Besides fitting in the bytes left, the
// header must be whole (24 bytes resident, 64 non-resident), a name must lie
// inside the attribute, and a non-resident one must have lowest VCN <=
// highest VCN + 1 and initialized <= data <= allocated size.
bool IsValidNTFSAttribute(ntfs::Bytes attribute);
// Every attribute of the walk starts and ends on an 8-byte boundary and is
// valid. image: fixed up.
bool ValidateNTFSAttributes(ntfs::Bytes image);

// Header fields, resident value, flags. A field outside the attribute reads as 0.
struct CNTFSFileRecordAttribute {
    static std::uint32_t GetType(ntfs::Bytes a);
    static std::uint32_t GetLength(ntfs::Bytes a);
    static bool IsNonResident(ntfs::Bytes a);
    static std::uint8_t GetNameLength(ntfs::Bytes a);
    static bool IsNamed(ntfs::Bytes a) { return GetNameLength(a) != 0; }
    static std::uint16_t GetFlags(ntfs::Bytes a);
    static bool IsCompressed(ntfs::Bytes a) { return (GetFlags(a) & ntfs::kAttrFlagCompressed) != 0; }
    static bool IsEncrypted(ntfs::Bytes a) { return (GetFlags(a) & ntfs::kAttrFlagEncrypted) != 0; }
    static std::uint32_t GetValueLength(ntfs::Bytes a);
    static std::uint16_t GetValueOffset(ntfs::Bytes a);
    // The resident value, when it lies wholly inside the attribute.
    static std::optional<ntfs::Bytes> GetResidentValue(ntfs::Bytes a);
};

// Non-resident header fields and the mapping pairs.
struct CNTFSFileRecordDataRunsAttribute : CNTFSFileRecordAttribute {
    static std::int64_t GetLowestVcn(ntfs::Bytes a);
    static std::int64_t GetHighestVcn(ntfs::Bytes a);
    static std::uint16_t GetMappingPairsOffset(ntfs::Bytes a);
    static std::int64_t GetAllocatedSize(ntfs::Bytes a);
    static std::int64_t GetDataSize(ntfs::Bytes a);
    static std::int64_t GetInitializedSize(ntfs::Bytes a);
    // From the mapping-pairs offset to the attribute end; empty when the offset
    // lies outside the attribute.
    static ntfs::Bytes GetMappingPairs(ntfs::Bytes a);
};

// $FILE_NAME fields (read at fixed offsets from the attribute start).
struct CNTFSFileRecordFileNameAttribute : CNTFSFileRecordAttribute {
    static std::uint64_t GetParentReference(ntfs::Bytes a);
    static std::int64_t GetParentRecordNumber(ntfs::Bytes a);  // low 48 bits
    static std::int64_t GetCreationTime(ntfs::Bytes a);
    static std::int64_t GetModificationTime(ntfs::Bytes a);
    static std::int64_t GetAccessTime(ntfs::Bytes a);
    static std::int64_t GetRealSize(ntfs::Bytes a);
    static std::uint32_t GetFileFlags(ntfs::Bytes a);
    // Name length as recorded (UTF-16 units).
    static std::uint8_t GetFileNameLength(ntfs::Bytes a);
    // Namespace, clipped to at most 4; 1 is the long Windows name.
    static std::uint8_t GetNamespace(ntfs::Bytes a);
    // The name's UTF-16LE bytes, bounded by the attribute as well as by the
    // length byte.
    static ntfs::Bytes GetNameBytes(ntfs::Bytes a);
    static std::u16string GetName(ntfs::Bytes a);
};

inline constexpr std::uint32_t kNtfsFileNameDirectoryFlag = 0x10000000;

// $STANDARD_INFORMATION fields; present only when the attribute's length is
// at least its value offset + 40.
struct NtfsStandardInformation {
    std::int64_t creationTime = 0;
    std::int64_t modificationTime = 0;
    std::int64_t accessTime = 0;
    std::uint32_t fileAttributes = 0;
};
std::optional<NtfsStandardInformation> GetNTFSStandardInformation(ntfs::Bytes attribute);

template <typename Visit>
bool WalkNTFSAttributes(ntfs::Bytes image, Visit&& visit) {
    platform::ByteReader r(image);
    auto first = r.U16(offsetof(ntfs::FileRecordHeader, firstAttribute));
    if (!first) return false;
    // Only the bytes in use hold attributes; what lies after them is stale.
    const ntfs::Bytes inUse = image.first(GetNTFSAttributeWalkEnd(image));
    platform::ByteReader used(inUse);
    std::size_t off = *first;
    while (off < inUse.size()) {
        const auto type = used.U32(off);
        if (!type) return false;
        if (*type == ntfs::kAttrEnd) return true;
        const auto length = used.U32(off + 4);
        if (!length) return false;
        // An attribute reaching past the bytes in use is a bad field: the walk ends.
        if (!used.Has(off, *length)) return false;
        if (!visit(NtfsAttributeRef{image.subspan(off, *length), off, *type}) || *length == 0) return true;
        off += *length;
    }
    return true;
}
