// exFAT keeps its sector and cluster sizes as powers of two; the readers work
// with the shifts.
#pragma once

#include <bit>
#include <cstdint>

// How often a value can be halved before it reaches 1 (0 for 0 and 1).
inline std::uint32_t ShiftOf(std::uint64_t value) {
    return value > 1 ? static_cast<std::uint32_t>(std::bit_width(value) - 1) : 0;
}
