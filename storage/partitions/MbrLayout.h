// The master boot record and extended boot record sector: four 16-byte
// partition entries at 446 and the 0x55 0xAA signature at 510.
#pragma once

#include "platform/os/ByteReader.h"

#include <cstddef>
#include <cstdint>

namespace mbr {

inline constexpr std::size_t kEntriesOffset = 446;
inline constexpr std::size_t kEntrySize = 16;
inline constexpr int kEntryCount = 4;
inline constexpr std::size_t kSignatureOffset = 510;

inline constexpr std::uint8_t kTypeExtendedChs = 0x05;
inline constexpr std::uint8_t kTypeExtendedLba = 0x0F;
inline constexpr std::uint8_t kTypeDynamicDisk = 0x42;
inline constexpr std::uint8_t kTypeProtectiveGpt = 0xEE;

struct Entry {
    std::uint8_t status = 0;
    std::uint8_t type = 0;
    std::uint32_t start = 0;  // relative to the table's base sector
    std::uint32_t count = 0;
    bool unused = true;       // all 16 bytes zero

    bool IsExtended() const { return type == kTypeExtendedChs || type == kTypeExtendedLba; }
};

// Entry i (0..3) of a table sector; an unused entry when the sector is short.
Entry ReadEntry(platform::Bytes sector, int i);

// 0x55 0xAA at 510.
bool HasSignature(platform::Bytes sector);

// The signature and a status byte of 0x00 or 0x80 in all four entries: the
// sector holds a partition table.
bool IsValidTable(platform::Bytes sector);

}  // namespace mbr
