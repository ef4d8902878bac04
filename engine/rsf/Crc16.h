// Table-driven CRC-16, MSB first, initial value 0, no reflection, no final
// XOR: with polynomial 0x8005 this is the scan-result header check.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

using Crc16Table = std::array<std::uint16_t, 256>;

Crc16Table BuildCrc16Table(std::uint16_t polynomial);
std::uint16_t Crc16(const void* data, std::size_t length, std::uint16_t polynomial);
