// Images whose every 512-byte unit carries its own number, so a test can tell
// from the bytes alone which sector a read delivered.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace storage_test {

// The 8-byte little-endian number of 512-byte unit `unit`, repeated over the
// unit, with the byte at offset 8 varied so units differ past the first word.
inline void StampUnit(std::uint8_t* unit, std::uint64_t number) {
    for (int off = 0; off < 512; off += 8)
        for (int b = 0; b < 8; ++b) unit[off + b] = static_cast<std::uint8_t>(number >> (8 * b));
    unit[8] = static_cast<std::uint8_t>(number * 31 + 7);
}

inline std::vector<std::uint8_t> StampedBytes(std::uint64_t units512) {
    std::vector<std::uint8_t> v(units512 * 512);
    for (std::uint64_t u = 0; u < units512; ++u) StampUnit(v.data() + u * 512, u);
    return v;
}

// True when `data` holds units [firstUnit, firstUnit + units) exactly.
inline bool HoldsUnits(const std::uint8_t* data, std::uint64_t firstUnit, std::uint64_t units) {
    std::uint8_t expect[512];
    for (std::uint64_t i = 0; i < units; ++i) {
        StampUnit(expect, firstUnit + i);
        if (std::memcmp(data + i * 512, expect, 512) != 0) return false;
    }
    return true;
}

}  // namespace storage_test
