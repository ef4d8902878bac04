// On-disk layout of the first 512 bytes of a FAT12/16/32 volume. The struct
// only pins the field offsets; every field is read through platform::ByteReader.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
// Maps the boot sector fields to fixed byte offsets for FAT12, FAT16 and FAT32 at once. Up to
// offset 36 the variants share one layout; after it the same bytes mean different things, so the
// FAT type decides which of the later fields may be used.
struct FatBootSectorLayout {
    std::uint8_t jump[3];
    std::uint8_t oemName[8];
    std::uint16_t bytesPerSector;      // 11
    std::uint8_t sectorsPerCluster;    // 13
    std::uint16_t reservedSectors;     // 14
    std::uint8_t numberOfFats;         // 16
    // Zero on FAT32, where the root directory is a cluster chain starting at rootCluster.
    std::uint16_t rootEntryCount;      // 17
    // Zero when the count is held in totalSectors32 instead.
    std::uint16_t totalSectors16;      // 19
    std::uint8_t media;                // 21
    // Zero on FAT32, which uses sectorsPerFat32.
    std::uint16_t sectorsPerFat16;     // 22
    std::uint16_t sectorsPerTrack;     // 24
    std::uint16_t heads;               // 26
    std::uint32_t hiddenSectors;       // 28
    std::uint32_t totalSectors32;      // 32
    std::uint32_t sectorsPerFat32;     // 36
    std::uint16_t extFlags;            // 40
    std::uint16_t fsVersion;           // 42
    std::uint32_t rootCluster;         // 44
    std::uint8_t fat32Rest[6];         // 48: FSInfo, backup boot sector
    // On FAT32 these 8 bytes belong to a reserved area.
    std::uint8_t fat16TypeText[8];     // 54 (FAT12/FAT16 extended boot record)
    std::uint8_t fat32Middle[20];      // 62
    std::uint8_t fat32TypeText[8];     // 82
    // The 420 bytes from 90 end at 510, right where the signature starts.
    std::uint8_t bootCode[420];        // 90
    std::uint8_t signature[2];         // 510: 0x55 0xAA
};
#pragma pack(pop)

static_assert(sizeof(FatBootSectorLayout) == 512);
// Holds only with packing: natural alignment would move this 16-bit field from 11 to 12 and shift
// what follows.
static_assert(offsetof(FatBootSectorLayout, bytesPerSector) == 11);
static_assert(offsetof(FatBootSectorLayout, sectorsPerCluster) == 13);
static_assert(offsetof(FatBootSectorLayout, reservedSectors) == 14);
static_assert(offsetof(FatBootSectorLayout, numberOfFats) == 16);
static_assert(offsetof(FatBootSectorLayout, rootEntryCount) == 17);
static_assert(offsetof(FatBootSectorLayout, totalSectors16) == 19);
static_assert(offsetof(FatBootSectorLayout, sectorsPerFat16) == 22);
static_assert(offsetof(FatBootSectorLayout, totalSectors32) == 32);
static_assert(offsetof(FatBootSectorLayout, sectorsPerFat32) == 36);
static_assert(offsetof(FatBootSectorLayout, rootCluster) == 44);
static_assert(offsetof(FatBootSectorLayout, fat16TypeText) == 54);
static_assert(offsetof(FatBootSectorLayout, fat32TypeText) == 82);
static_assert(offsetof(FatBootSectorLayout, signature) == 510);
