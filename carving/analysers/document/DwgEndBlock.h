// The end-block search of the newer drawing layouts: sector by sector, a copy
// of a 16-byte block is looked for in sectors whose last two bytes are zero,
// and the file ends a fixed number of bytes after it. The layouts differ in
// how many bytes each search covers and whether a sector ending in eight
// zero bytes ends the walk.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

class SectorWindow;

namespace document {

// How many bytes a search covers, with R the rest of the sector at the
// current position and S the sector size.
enum class DwgSpan { Rest, Sector, DoubleRestAfterStep, DoubleSectorAfterStep };

struct DwgEndBlockSearch {
    std::array<std::uint8_t, 16> block{};
    std::uint64_t firstPosition = 0;
    std::uint64_t endAfterBlock = 0;
    std::string_view version;  // 8 bytes: the start of another drawing of this layout
    DwgSpan first = DwgSpan::Rest;
    DwgSpan afterVersion = DwgSpan::Rest;
    DwgSpan afterMiss = DwgSpan::Rest;
    bool endsAtZeroTail = false;
};

// The file's size: after the copy found, or the position where the walk
// ended (the limit, a failed read, or a sector ending in eight zero bytes).
std::uint64_t FindDwgEnd(SectorWindow& window, std::uint64_t sectorSize, std::uint64_t limit,
                         const DwgEndBlockSearch& search);

}  // namespace document
