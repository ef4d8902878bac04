// Plausibility tests of a loaded FAT16 or FAT32 copy: no entry may point at
// itself, at cluster 1 or past the table, no two chains may join and no chain
// may loop.
#pragma once

#include <cstdint>
#include <span>

// Raw (unmapped) entries of `width` bytes (2 or 4) each; `count` entries are
// examined, never more than the table holds.
bool CheckEntries(std::span<const std::uint8_t> table, unsigned width, std::uint32_t count, std::uint32_t max);
// Must run after CheckEntries passed: it relies on every link being < count.
bool CheckChains(std::span<const std::uint8_t> table, unsigned width, std::uint32_t count, std::uint32_t max);
