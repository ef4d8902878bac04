// On-disk layouts of the 32-byte exFAT directory entries the scans handle
// (field names of the published exFAT specification). Offsets only; fields
// are read through platform::ByteReader.
#pragma once

#include <cstddef>
#include <cstdint>

enum ExFatEntryType : std::uint8_t {
    kExFatBitmap = 0x81,
    kExFatUpcase = 0x82,
    kExFatLabel = 0x83,
    kExFatFile = 0x85,
    kExFatStream = 0xC0,
    kExFatName = 0xC1,
    kExFatInUse = 0x80,  // bit 7: cleared in a deleted entry
};

#pragma pack(push, 1)
struct ExFatFileEntryLayout {
    std::uint8_t entryType;            // 0x85 / 0x05
    std::uint8_t secondaryCount;       // 1
    std::uint16_t setChecksum;         // 2
    std::uint16_t fileAttributes;      // 4
    std::uint16_t reserved1;           // 6
    std::uint32_t createTimestamp;     // 8
    std::uint32_t lastModifiedTimestamp;  // 12
    std::uint32_t lastAccessedTimestamp;  // 16
    std::uint8_t create10ms;           // 20
    std::uint8_t lastModified10ms;     // 21
    std::uint8_t utcOffsets[3];        // 22
    std::uint8_t reserved2[7];         // 25
};

struct ExFatStreamEntryLayout {
    std::uint8_t entryType;            // 0xC0 / 0x40
    std::uint8_t flags;                // 1: bit 1 NoFatChain
    std::uint8_t reserved1;            // 2
    std::uint8_t nameLength;           // 3
    std::uint16_t nameHash;            // 4
    std::uint16_t reserved2;           // 6
    std::uint64_t validDataLength;     // 8
    std::uint32_t reserved3;           // 16
    std::uint32_t firstCluster;        // 20
    std::uint64_t dataLength;          // 24
};

struct ExFatNameEntryLayout {
    std::uint8_t entryType;            // 0xC1 / 0x41
    std::uint8_t flags;                // 1
    std::uint16_t fileName[15];        // 2
};

struct ExFatLabelEntryLayout {
    std::uint8_t entryType;            // 0x83 / 0x03
    std::uint8_t characterCount;       // 1
    std::uint16_t volumeLabel[11];     // 2
    std::uint8_t reserved[8];          // 24
};

// The allocation bitmap (0x81) and up-case table (0x82) entries share this
// shape; their reserved ranges differ (bitmap 2..19, up-case 1..3 and 8..19).
struct ExFatClusterEntryLayout {
    std::uint8_t entryType;            // 0
    std::uint8_t body[19];             // 1
    std::uint32_t firstCluster;        // 20
    std::uint64_t dataLength;          // 24
};
#pragma pack(pop)

static_assert(sizeof(ExFatFileEntryLayout) == 32);
static_assert(offsetof(ExFatFileEntryLayout, fileAttributes) == 4);
static_assert(offsetof(ExFatFileEntryLayout, createTimestamp) == 8);
static_assert(offsetof(ExFatFileEntryLayout, create10ms) == 20);
static_assert(offsetof(ExFatFileEntryLayout, reserved2) == 25);
static_assert(sizeof(ExFatStreamEntryLayout) == 32);
static_assert(offsetof(ExFatStreamEntryLayout, validDataLength) == 8);
static_assert(offsetof(ExFatStreamEntryLayout, reserved3) == 16);
static_assert(offsetof(ExFatStreamEntryLayout, firstCluster) == 20);
static_assert(offsetof(ExFatStreamEntryLayout, dataLength) == 24);
static_assert(sizeof(ExFatNameEntryLayout) == 32);
static_assert(sizeof(ExFatLabelEntryLayout) == 32);
static_assert(offsetof(ExFatLabelEntryLayout, reserved) == 24);
static_assert(sizeof(ExFatClusterEntryLayout) == 32);
static_assert(offsetof(ExFatClusterEntryLayout, firstCluster) == 20);

constexpr std::size_t kExFatEntrySize = 32;
