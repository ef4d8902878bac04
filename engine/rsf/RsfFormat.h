// Fixed parts of the scan-result file layout: the 16-byte identifiers, the
// 132-byte file header and the sizes of headers and blocks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/IRSData.h"

// A GUID in its binary layout: Data1, Data2, Data3 little-endian, Data4 as is.
constexpr RSSectionId MakeRsfGuid(std::uint32_t d1, std::uint16_t d2, std::uint16_t d3,
                                  std::array<std::uint8_t, 8> d4) {
    RSSectionId g{};
    for (int i = 0; i < 4; ++i) g[i] = static_cast<std::uint8_t>(d1 >> (8 * i));
    for (int i = 0; i < 2; ++i) g[4 + i] = static_cast<std::uint8_t>(d2 >> (8 * i));
    for (int i = 0; i < 2; ++i) g[6 + i] = static_cast<std::uint8_t>(d3 >> (8 * i));
    for (int i = 0; i < 8; ++i) g[8 + i] = d4[i];
    return g;
}

// {1BB3F4EA-4305-4AB6-B4B8-244A33D913BB}: starts the file and every section header.
inline constexpr RSSectionId kRsfFileMagic =
    MakeRsfGuid(0x1BB3F4EA, 0x4305, 0x4AB6, {0xB4, 0xB8, 0x24, 0x4A, 0x33, 0xD9, 0x13, 0xBB});
// The found-file trees.
inline constexpr RSSectionId kRsfFileTreeSection =
    MakeRsfGuid(0xD208F26C, 0x078C, 0x4E34, {0x9D, 0x71, 0xD9, 0x1F, 0x53, 0x5F, 0x7B, 0x57});
// The folder paths that were scanned.
inline constexpr RSSectionId kRsfFolderPathSection =
    MakeRsfGuid(0x6EAE44F1, 0x5CA7, 0x49F8, {0xBD, 0x8D, 0x71, 0x26, 0xD4, 0x46, 0xAA, 0xCA});
// The scanned partitions and their disks.
inline constexpr RSSectionId kRsfPartitionSection =
    MakeRsfGuid(0x94F5F416, 0x4317, 0x4567, {0xAE, 0x44, 0x15, 0xB3, 0x21, 0x4E, 0xD9, 0x98});

inline constexpr std::size_t kRsfHeaderSize = 132;
inline constexpr std::size_t kRsfSectionHeaderSize = 36;
inline constexpr std::uint32_t kRsfHeaderTag = 8000;      // the word at offset 16
inline constexpr std::uint32_t kRsfMaxVersion = 4;
inline constexpr std::uint32_t kRsfWrittenVersion = 1;
inline constexpr std::uint32_t kRsfMaxNameLength = 100;
inline constexpr std::size_t kRsfBlockSize = 4096;        // content bytes of one block at most
inline constexpr std::uint16_t kRsfBlockCompressed = 0x8000;
inline constexpr std::uint16_t kRsfBlockLengthMask = 0x0FFF;

// The 132-byte file header as fields; encoded and decoded field by field.
struct RsfFileHeader {
    RSSectionId magic = kRsfFileMagic;
    std::uint32_t tag = 0;
    std::uint32_t check = 0;
    std::uint32_t version = 0;
    std::uint32_t nameLength = 0;
    std::array<std::uint8_t, kRsfMaxNameLength> name{};

    std::array<std::uint8_t, kRsfHeaderSize> Encode() const;
    // Needs exactly kRsfHeaderSize bytes.
    static RsfFileHeader Decode(std::span<const std::uint8_t, kRsfHeaderSize> bytes);
};

// The header check: CRC-16 (polynomial 0x8005, MSB first, initial 0, no final
// XOR) over the header with 8000 at offset 16 and 0 at offset 20.
std::uint16_t RsfHeaderCheck(const RsfFileHeader& header);
