// On-disk layouts of the 32-byte FAT directory entry and of the long-name entry
// that shares its slot. Offsets only; fields are read through platform::ByteReader.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
// Fields sit at the offsets given beside them. Attributes lie at byte 11 here and in the long-name
// layout, so a slot can be told apart before its other bytes are interpreted.
struct FatShortEntryLayout {
    std::uint8_t name[8];              // 0; 0xE5 deleted, 0x00 free slot
    std::uint8_t ext[3];               // 8
    std::uint8_t attributes;           // 11
    std::uint8_t reserved;             // 12
    std::uint8_t createTenths;         // 13
    std::uint16_t createTime;          // 14
    std::uint16_t createDate;          // 16
    std::uint16_t accessDate;          // 18
    // Upper 16 bits of the start cluster, whose lower half is clusterLow: high 0x0001 with low
    // 0x0002 gives 0x00010002, cluster 65538.
    std::uint16_t clusterHigh;         // 20
    std::uint16_t writeTime;           // 22
    std::uint16_t writeDate;           // 24
    std::uint16_t clusterLow;          // 26
    std::uint32_t fileSize;            // 28
};

struct FatLongNameEntryLayout {
    // The low five bits number the part and 0x40 marks the name's last part, which is stored
    // first: 0x43, 0x02, 0x01, then the short entry.
    std::uint8_t ordinal;              // 0
    // Starts at an odd offset, so without the packing it would move to byte 2.
    std::uint16_t name1[5];            // 1
    std::uint8_t attributes;           // 11: 0x0F
    std::uint8_t type;                 // 12
    // Computed from the 11 bytes of the short name, which ties each part to its short entry.
    std::uint8_t checksum;             // 13
    std::uint16_t name2[6];            // 14
    std::uint16_t firstCluster;        // 26
    std::uint16_t name3[2];            // 28
};
#pragma pack(pop)

static_assert(sizeof(FatShortEntryLayout) == 32);
static_assert(offsetof(FatShortEntryLayout, attributes) == 11);
static_assert(offsetof(FatShortEntryLayout, createTime) == 14);
static_assert(offsetof(FatShortEntryLayout, createDate) == 16);
static_assert(offsetof(FatShortEntryLayout, accessDate) == 18);
static_assert(offsetof(FatShortEntryLayout, clusterHigh) == 20);
static_assert(offsetof(FatShortEntryLayout, writeTime) == 22);
static_assert(offsetof(FatShortEntryLayout, writeDate) == 24);
static_assert(offsetof(FatShortEntryLayout, clusterLow) == 26);
static_assert(offsetof(FatShortEntryLayout, fileSize) == 28);

static_assert(sizeof(FatLongNameEntryLayout) == 32);
static_assert(offsetof(FatLongNameEntryLayout, name1) == 1);
static_assert(offsetof(FatLongNameEntryLayout, name2) == 14);
static_assert(offsetof(FatLongNameEntryLayout, name3) == 28);

// Also the step for long-name slots, since both sizes are asserted to be 32.
constexpr std::size_t kFatDirEntrySize = sizeof(FatShortEntryLayout);
