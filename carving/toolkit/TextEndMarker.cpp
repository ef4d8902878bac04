/*
 * Walks a text sector by sector through a SectorWindow and makes the offset where the walk ends
 * the record's size. A sector that does not end in two zero bytes is passed without a search; one
 * that does is searched alone, then together with the sector before it. A failed read or the
 * search limit also ends the walk, and the size is then the offset reached.
 */
#include "carving/toolkit/TextEndMarker.h"

#include <algorithm>
#include <cctype>

#include "carving/toolkit/CarveBytes.h"
#include "carving/toolkit/SectorWindow.h"
#include "engine/search/CRawFileInfo.h"

namespace {

// Converted as unsigned char, because tolower and toupper are undefined for negative values other
// than EOF.
std::string Cased(std::string text, int (*convert)(int)) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [convert](char c) { return static_cast<char>(convert(static_cast<unsigned char>(c))); });
    return text;
}

// Where the pattern starts within the first `length` bytes of the view
// (bounded by the view), or -1.
std::int64_t Find(SectorView view, std::uint64_t length, const std::string& pattern) {
    const auto found = FindBytes(view, static_cast<std::size_t>(length), pattern);
    return found ? static_cast<std::int64_t>(*found) : -1;
}

bool EndsInZeros(SectorView view, std::uint32_t sectorSize, std::uint32_t count) {
    return SectorEndsInZeros(view, sectorSize, count).value_or(false);
}

}  // namespace

int FindTextEndMarker(CRawFileInfo* record, IStorageDevice* device, const TextEndMarker& marker, bool exact) {
    if (!record) return 1;
    // A negative limit becomes 0, which still lets the first sector be tested.
    const std::int64_t limit = std::max<std::int64_t>(marker.searchLimit, 0);
    SectorWindow window(device, record->GetStartSector());
    const std::uint64_t s = window.SectorSize();
    const std::string lower = Cased(marker.marker, &::tolower);
    const std::string upper = Cased(marker.marker, &::toupper);
    const std::string& first = exact ? marker.marker : lower;
    const std::string& back = exact ? marker.marker : upper;
    const std::uint64_t m = marker.marker.size();
    std::uint64_t offset = 0;
    while (offset <= static_cast<std::uint64_t>(limit)) {
        SectorView p = window.GetSector(offset);
        if (p.size() < s) break;
        if (!EndsInZeros(p, static_cast<std::uint32_t>(s), 2)) {
            offset += s;
            continue;
        }
        std::int64_t k = Find(p, s, first);
        if (k < 0 && !exact) k = Find(p, s, upper);
        if (k >= 0) {
            offset += static_cast<std::uint64_t>(k) + m;
            break;
        }
        // The marker may straddle the edge: with 512-byte sectors and a five-byte marker starting
        // at byte 510 of sector 2, the walk steps from 1536 back to 1024 and the size becomes 1024
        // + 510 + 5 = 1539.
        const bool steppedBack = offset > 0;
        if (steppedBack) offset -= s;
        p = window.GetSector(offset);
        if (p.empty()) break;
        k = Find(p, steppedBack ? 2 * s : s, back);
        if (k >= 0) {
            offset += static_cast<std::uint64_t>(k) + m;
            break;
        }
        // Exact search: a sector whose last eight bytes are zero ends the text.
        if (exact && EndsInZeros(p.subspan(steppedBack ? std::min<std::size_t>(s, p.size()) : 0), static_cast<std::uint32_t>(s), 8)) break;
        offset += steppedBack ? 2 * s : s;
    }
    record->SetSize(static_cast<std::int64_t>(std::min<std::uint64_t>(offset, INT64_MAX)));
    return 1;
}
