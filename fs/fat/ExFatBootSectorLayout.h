// On-disk layout of the exFAT main boot sector (field names of the published
// exFAT specification). Offsets only; fields are read through platform::ByteReader.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
// Maps the 512 bytes of an exFAT boot sector to named fields, so that offsetof gives the position
// of each one for byte-wise reading. Packing removes the padding a compiler could add, and the
// assertions below stop the build when an edit moves one of the checked fields. Multi-byte values
// are little-endian on disk.
struct ExFatBootSectorLayout {
    std::uint8_t jumpBoot[3];
    std::uint8_t fileSystemName[8];          // 3: "EXFAT   "
    std::uint8_t mustBeZero[53];             // 11
    // Covers bytes 11 to 63, where a FAT12/16/32 boot sector keeps its parameter block; zeros here
    // keep the two apart.
    std::uint64_t partitionOffset;           // 64
    std::uint64_t volumeLength;              // 72
    std::uint32_t fatOffset;                 // 80
    std::uint32_t fatLength;                 // 84
    // Counted in sectors from the volume's start; cluster 2 is the first cluster there.
    std::uint32_t clusterHeapOffset;         // 88
    std::uint32_t clusterCount;              // 92
    std::uint32_t firstClusterOfRootDirectory;  // 96
    std::uint32_t volumeSerialNumber;        // 100
    std::uint16_t fileSystemRevision;        // 104
    std::uint16_t volumeFlags;               // 106
    // A power of two: 9 means 512-byte sectors, and 3 in the next field then means 4,096-byte
    // clusters.
    std::uint8_t bytesPerSectorShift;        // 108
    std::uint8_t sectorsPerClusterShift;     // 109
    std::uint8_t numberOfFats;               // 110
    std::uint8_t driveSelect;                // 111
    std::uint8_t percentInUse;               // 112
    std::uint8_t reserved[7];                // 113
    std::uint8_t bootCode[390];              // 120
    std::uint8_t bootSignature[2];           // 510
};
#pragma pack(pop)

static_assert(sizeof(ExFatBootSectorLayout) == 512);
static_assert(offsetof(ExFatBootSectorLayout, fileSystemName) == 3);
static_assert(offsetof(ExFatBootSectorLayout, mustBeZero) == 11);
static_assert(offsetof(ExFatBootSectorLayout, volumeLength) == 72);
static_assert(offsetof(ExFatBootSectorLayout, fatOffset) == 80);
static_assert(offsetof(ExFatBootSectorLayout, fatLength) == 84);
static_assert(offsetof(ExFatBootSectorLayout, clusterHeapOffset) == 88);
static_assert(offsetof(ExFatBootSectorLayout, clusterCount) == 92);
static_assert(offsetof(ExFatBootSectorLayout, firstClusterOfRootDirectory) == 96);
static_assert(offsetof(ExFatBootSectorLayout, bytesPerSectorShift) == 108);
static_assert(offsetof(ExFatBootSectorLayout, sectorsPerClusterShift) == 109);
static_assert(offsetof(ExFatBootSectorLayout, numberOfFats) == 110);
static_assert(offsetof(ExFatBootSectorLayout, bootSignature) == 510);
