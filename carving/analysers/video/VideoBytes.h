// What the video container analysers share: big-endian fields of any width
// up to 8 bytes read from a view, sums of sizes that refuse to overflow, and
// the walks' limit.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "carving/analysers/IRawFileAnalyser.h"

namespace video {

// The `width` (1..8) bytes at `offset`, high byte first; nullopt when they
// are not all inside the view.
std::optional<std::uint64_t> ReadBE(SectorView bytes, std::size_t offset, std::size_t width);
// a + b, or nullopt when the sum does not fit 64 bits.
std::optional<std::uint64_t> AddSize(std::uint64_t a, std::uint64_t b);
// Moves `pos` past an item of `length` bytes. An item that runs past `end`
// (or past 2^64) leaves `pos` at `end` and answers false: a file cut by the
// device's end ends with it.
bool StepWithin(std::uint64_t& pos, std::uint64_t length, std::uint64_t end);
// The walks end at this many largest carved files (RealMedia's at twice as many).
inline constexpr std::uint64_t kWalkTimes = 10;

}  // namespace video
