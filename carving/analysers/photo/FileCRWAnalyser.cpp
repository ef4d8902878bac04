#include "carving/analysers/photo/FileCRWAnalyser.h"

#include <algorithm>
#include <cstring>

#include "carving/toolkit/CarveBytes.h"
#include "carving/toolkit/SectorWindow.h"
#include "engine/search/CRawFileInfo.h"

namespace {

// The image-info entry (type 0x2807) with one of its data sizes, and how far
// past the entry's first byte the file ends.
struct EndMark {
    std::uint8_t bytes[6];
    std::uint64_t endAfter;
};
constexpr EndMark kMarks[] = {
    {{0x07, 0x28, 0xA8, 0x00, 0x00, 0x00}, 70},
    {{0x07, 0x28, 0xB2, 0x00, 0x00, 0x00}, 60},
    {{0x07, 0x28, 0xE4, 0x00, 0x00, 0x00}, 50},
};
constexpr std::uint64_t kNoEndLimit = 52428800;

// The first of the marks among the first `length` bytes (bounded by the view), in mark order.
bool FindAnyMark(SectorView v, std::size_t length) {
    for (const EndMark& mark : kMarks)
        if (FindBytes(v, length, mark.bytes)) return true;
    return false;
}

}  // namespace

int FileCRWAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    if (sector.size() < 15 || std::memcmp(sector.data() + 4, "\0\0HEAP", 6) != 0) return 0;
    const char* kinds[] = {"CCDR\x02", "TIFP\x02", "ARCH\x02"};
    if (std::none_of(std::begin(kinds), std::end(kinds), [&](const char* k) { return std::memcmp(sector.data() + 10, k, 5) == 0; }))
        return 0;
    if (record) record->SetTypeId(kTypeId);
    return 1;
}

int FileCRWAnalyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    if (!record) return 1;
    SectorWindow window(device, record->GetStartSector());
    const std::uint64_t s = window.SectorSize();
    std::uint64_t end = kNoEndLimit;
    std::uint64_t p = 0;
    while (p <= end) {
        const SectorView sector = window.GetSector(p);
        if (sector.size() < s) break;
        if (!SectorEndsInZeros(sector, s, 4).value_or(false)) {
            p += s;
            continue;
        }
        // An entry inside the zero-ended sector: the first position holding any mark.
        bool found = false;
        for (std::uint64_t m = 0; m + 7 <= s && !found; ++m) {
            for (const EndMark& mark : kMarks) {
                if (std::memcmp(sector.data() + m, mark.bytes, 6) == 0) {
                    end = p + m + mark.endAfter;
                    found = true;
                    break;
                }
            }
        }
        if (found) break;
        // An entry across the edge into it: the last 80 bytes of the sector
        // before and the first 16 of this one.
        const bool steppedBack = p > 0;
        const std::uint64_t from = (steppedBack ? p - s : p) + s - 80;
        const SectorView edge = window.GetSector(from);
        if (FindAnyMark(edge, 96)) {
            end = p + s;
            break;
        }
        p += s;
    }
    record->SetSize(static_cast<std::int64_t>(end));
    return 1;
}
