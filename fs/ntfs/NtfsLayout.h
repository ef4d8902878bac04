// Packed on-disk layouts of the NTFS structures the analysers read. Parsers
// never cast a buffer to these: they name field offsets with offsetof and read
// every field through platform::ByteReader, which refuses out-of-range reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ntfs {

using Bytes = std::span<const std::uint8_t>;
using MutableBytes = std::span<std::uint8_t>;

// A record image is at least 1024 bytes and at most 4096 (the header test
// refuses larger allocated sizes). The fix-up covers every 512-byte stride
// the update-sequence array names, and attribute walks end at the record's
// bytes in use, so 4 KiB records are read whole.
inline constexpr std::size_t kRecordCoreSize = 1024;
inline constexpr std::size_t kMaxRecordSize = 4096;
inline constexpr std::size_t kStride = 512;

// Smallest attribute headers: a resident one ends with its value offset and
// flags at 24, a non-resident one with its initialized size at 64.
inline constexpr std::uint32_t kResidentHeaderSize = 24;
inline constexpr std::uint32_t kNonResidentHeaderSize = 64;
// Attributes and the end marker start on 8-byte boundaries.
inline constexpr std::size_t kAttributeAlignment = 8;

// Attribute types the system uses.
inline constexpr std::uint32_t kAttrStandardInformation = 0x10;
inline constexpr std::uint32_t kAttrAttributeList = 0x20;
inline constexpr std::uint32_t kAttrFileName = 0x30;
inline constexpr std::uint32_t kAttrVolumeName = 0x60;
inline constexpr std::uint32_t kAttrData = 0x80;
inline constexpr std::uint32_t kAttrIndexAllocation = 0xA0;
inline constexpr std::uint32_t kAttrLoggedUtilityStream = 0x100;
inline constexpr std::uint32_t kAttrEnd = 0xFFFFFFFF;

// Attribute header flags.
inline constexpr std::uint16_t kAttrFlagCompressed = 0x0001;
inline constexpr std::uint16_t kAttrFlagEncrypted = 0x4000;

// Record header flags.
inline constexpr std::uint16_t kRecordInUse = 0x0001;
inline constexpr std::uint16_t kRecordDirectory = 0x0002;

inline constexpr std::uint64_t kRecordNumberMask = 0x0000FFFFFFFFFFFFull;

#pragma pack(push, 1)

struct BootSectorLayout {
    std::uint8_t jump[3];
    char oemName[8];
    std::uint16_t bytesPerSector;     // 11
    std::uint8_t sectorsPerCluster;   // 13
    std::uint16_t reservedSectors;    // 14
    std::uint8_t fatCount;            // 16
    std::uint16_t rootEntries;        // 17
    std::uint16_t totalSectors16;     // 19
    std::uint8_t mediaDescriptor;     // 21
    std::uint16_t sectorsPerFat;      // 22
    std::uint8_t unused1[8];          // 24
    std::uint32_t totalSectors32;     // 32
    std::uint8_t unused2[4];          // 36
    std::int64_t totalSectors;        // 40
    std::int64_t mftLcn;              // 48
    std::int64_t mftMirrLcn;          // 56
    std::int8_t clustersPerRecord;    // 64
    std::uint8_t unused3[3];
    std::int8_t clustersPerIndex;     // 68
    std::uint8_t unused4[3];
    std::int64_t serialNumber;        // 72
    std::uint8_t unused5[430];        // 80
    std::uint8_t signature[2];        // 510: 0x55 0xAA
};
static_assert(sizeof(BootSectorLayout) == 512);
static_assert(offsetof(BootSectorLayout, mftLcn) == 48);
static_assert(offsetof(BootSectorLayout, serialNumber) == 72);

struct FileRecordHeader {
    char magic[4];                    // "FILE"
    std::uint16_t usaOffset;          // 4
    std::uint16_t usaCount;           // 6
    std::int64_t lsn;                 // 8
    std::uint16_t sequence;           // 16
    std::uint16_t linkCount;          // 18
    std::uint16_t firstAttribute;     // 20
    std::uint16_t flags;              // 22
    std::uint32_t bytesInUse;         // 24
    std::uint32_t allocatedSize;      // 28
    std::uint64_t baseReference;      // 32
    std::uint16_t nextAttributeId;    // 40
    std::uint16_t recordNumberHigh;   // 42: 0 where the number at 44 is present
    std::uint32_t recordNumber;       // 44
};
static_assert(sizeof(FileRecordHeader) == 48);

struct AttributeHeader {
    std::uint32_t type;               // 0
    std::uint32_t length;             // 4
    std::uint8_t nonResident;         // 8
    std::uint8_t nameLength;          // 9: UTF-16 units
    std::uint16_t nameOffset;         // 10
    std::uint16_t flags;              // 12
    std::uint16_t id;                 // 14
};
static_assert(sizeof(AttributeHeader) == 16);

struct ResidentAttributeHeader {
    AttributeHeader common;
    std::uint32_t valueLength;        // 16
    std::uint16_t valueOffset;        // 20
    std::uint8_t indexedFlag;         // 22
    std::uint8_t padding;             // 23
};
static_assert(sizeof(ResidentAttributeHeader) == 24);

struct NonResidentAttributeHeader {
    AttributeHeader common;
    std::int64_t lowestVcn;           // 16
    std::int64_t highestVcn;          // 24
    std::uint16_t mappingPairsOffset; // 32
    std::uint16_t compressionUnit;    // 34
    std::uint8_t padding[4];          // 36
    std::int64_t allocatedSize;       // 40
    std::int64_t dataSize;            // 48
    std::int64_t initializedSize;     // 56
};
static_assert(sizeof(NonResidentAttributeHeader) == 64);

// The fields below are read at fixed offsets from the attribute start: the
// value is taken to begin at 24, the size of a resident header.
struct StandardInformationAttribute {
    ResidentAttributeHeader header;
    std::int64_t creationTime;        // 24
    std::int64_t modificationTime;    // 32
    std::int64_t recordChangeTime;    // 40
    std::int64_t accessTime;          // 48
    std::uint32_t fileAttributes;     // 56
};
static_assert(sizeof(StandardInformationAttribute) == 60);

struct FileNameAttribute {
    ResidentAttributeHeader header;
    std::uint64_t parentReference;    // 24
    std::int64_t creationTime;        // 32
    std::int64_t modificationTime;    // 40
    std::int64_t recordChangeTime;    // 48
    std::int64_t accessTime;          // 56
    std::int64_t allocatedSize;       // 64
    std::int64_t realSize;            // 72
    std::uint32_t flags;              // 80
    std::uint32_t reparseTag;         // 84
    std::uint8_t nameLength;          // 88: UTF-16 units
    std::uint8_t nameSpace;           // 89
    // 90: the name
};
static_assert(sizeof(FileNameAttribute) == 90);

struct AttributeListEntry {
    std::uint32_t type;               // 0
    std::uint16_t length;             // 4
    std::uint8_t nameLength;          // 6
    std::uint8_t nameOffset;          // 7
    std::int64_t lowestVcn;           // 8
    std::uint64_t fileReference;      // 16
    std::uint16_t id;                 // 24
};
static_assert(sizeof(AttributeListEntry) == 26);

struct IndexRecordHeader {
    char magic[4];                    // "INDX"
    std::uint16_t usaOffset;          // 4
    std::uint16_t usaCount;           // 6
    std::int64_t lsn;                 // 8
    std::int64_t vcn;                 // 16
    std::uint32_t entriesOffset;      // 24, relative to 24
    std::uint32_t bytesInUse;         // 28
    std::uint32_t allocatedBytes;     // 32
    std::uint8_t flags;               // 36
    std::uint8_t padding[3];
};
static_assert(sizeof(IndexRecordHeader) == 40);

inline constexpr std::size_t kIndexHeaderStart = offsetof(IndexRecordHeader, entriesOffset);

struct IndexEntryHeader {
    std::uint64_t fileReference;      // 0
    std::uint16_t length;             // 8
    std::uint16_t keyLength;          // 10
    std::uint16_t flags;              // 12: 1 has sub-node, 2 last entry
    std::uint16_t padding;            // 14
    // 16: the key, a $FILE_NAME value
    std::uint64_t parentReference;    // 16
    std::int64_t creationTime;        // 24
    std::int64_t modificationTime;    // 32
    std::int64_t recordChangeTime;    // 40
    std::int64_t accessTime;          // 48
    std::int64_t allocatedSize;       // 56
    std::int64_t realSize;            // 64
};
static_assert(sizeof(IndexEntryHeader) == 72);

#pragma pack(pop)

}  // namespace ntfs
