#include "carving/analysers/document/DwgEndBlock.h"

#include <algorithm>

#include "carving/toolkit/CarveBytes.h"
#include "carving/toolkit/SectorWindow.h"

namespace document {

namespace {

std::uint64_t Length(DwgSpan span, std::uint64_t rest, std::uint64_t sectorSize, bool stepped) {
    switch (span) {
        case DwgSpan::Rest: return rest;
        case DwgSpan::Sector: return sectorSize;
        case DwgSpan::DoubleRestAfterStep: return stepped ? 2 * rest : rest;
        case DwgSpan::DoubleSectorAfterStep: return stepped ? 2 * sectorSize : sectorSize;
    }
    return rest;
}

// Whether the `count` bytes before `end` are all zero (and held by the view).
bool ZerosBefore(SectorView view, std::uint64_t end, std::uint64_t count) {
    return SectorEndsInZeros(view, end, count).value_or(false);
}

}  // namespace

std::uint64_t FindDwgEnd(SectorWindow& window, std::uint64_t sectorSize, std::uint64_t limit,
                         const DwgEndBlockSearch& search) {
    const std::string_view block(reinterpret_cast<const char*>(search.block.data()), search.block.size());
    const std::uint64_t s = sectorSize;
    std::uint64_t p = search.firstPosition;
    while (p <= limit) {
        SectorView view = window.GetSector(p);
        // The rest of the sector at p; its last two bytes end it.
        const std::uint64_t rest = s - p % s;
        if (view.size() < rest) break;
        if (!ZerosBefore(view, rest, 2)) {
            p += s;
            continue;
        }
        bool stepped = false;
        const auto stepBack = [&] {
            if (p > 0) {
                p -= s;
                stepped = true;
            }
            view = window.GetSector(p);
        };
        const std::uint64_t firstLength = Length(search.first, rest, s, false);
        if (const auto at = FindBytes(view, firstLength, block)) {
            if (!FindBytes(view, firstLength, search.version)) return p + *at + search.endAfterBlock;
            // The sector also starts a drawing of this layout: the copy
            // found may be that drawing's; look from the sector before.
            stepBack();
            if (const auto back = FindBytes(view, Length(search.afterVersion, rest, s, stepped), block))
                return p + *back + search.endAfterBlock;
            p += stepped ? 2 * s : s;
            continue;
        }
        const bool zeroTail = search.endsAtZeroTail && ZerosBefore(view, rest, 8);
        stepBack();
        if (const auto back = FindBytes(view, Length(search.afterMiss, rest, s, stepped), block))
            return p + *back + search.endAfterBlock;
        if (zeroTail) return stepped ? p + rest : p;
        p += stepped ? 2 * s : s;
    }
    return p;
}

}  // namespace document
