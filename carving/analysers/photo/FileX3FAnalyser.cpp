/*
 * Walks from the record's start sector, one sector at a time, until a four-byte mark turns up, and
 * sizes the file from the mark's offset. Match stamps the type id without looking at the sector,
 * so the reading is left to Analyse. Half the session's carve limit bounds the walk.
 */
#include "carving/analysers/photo/FileX3FAnalyser.h"

#include <algorithm>
#include <cstring>

#include "carving/toolkit/CarveBytes.h"
#include "carving/toolkit/SectorWindow.h"
#include "engine/search/CRawFileInfo.h"

namespace {

constexpr std::uint8_t kMark[4] = {'S', 'E', 'C', 'd'};
constexpr std::uint64_t kEndAfterMark = 76;

}  // namespace

int FileX3FAnalyser::Match(SectorView, CRawFileInfo* record) {
    if (record) record->SetTypeId(kTypeId);
    return 1;
}

int FileX3FAnalyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    if (!device || !record) return 0;
    const std::uint64_t limit = Session().CarveLimit() / 2;
    SectorWindow window(device, record->GetStartSector());
    const std::uint64_t s = window.SectorSize();
    std::uint64_t p = 0;
    std::uint64_t end = 0;
    bool found = false;
    while (p <= limit && !found) {
        const SectorView sector = window.GetSector(p);
        if (sector.size() < s) break;
        const std::uint8_t* last = sector.data() + s - 4;
        if (std::memcmp(last, kMark, 4) == 0) {
            // With 512-byte sectors, a mark closing the sector at 1024 starts at 1532, so the end
            // is 1608.
            end = p + s - 4 + kEndAfterMark;
            found = true;
        } else if (SectorEndsInZeros(sector, s, 4).value_or(false)) {
            if (const auto m = FindBytes(sector, s, kMark)) {
                end = p + *m + kEndAfterMark;
                found = true;
            } else {
                const bool steppedBack = p > 0;
                // The sector before is joined on so that a mark split over the boundary is found.
                // At offset 0 there is none, and p - s would wrap.
                const std::uint64_t from = steppedBack ? p - s : p;
                if (const auto k = FindBytes(window.GetSector(from), steppedBack ? 2 * s : s, kMark)) {
                    end = from + *k + kEndAfterMark;
                    found = true;
                }
            }
            if (!found) p += s;
        } else {
            p += s;
        }
    }
    // Without a mark the size is the offset where the walk stopped.
    record->SetSize(static_cast<std::int64_t>(found ? end : p));
    record->SetTypeId(kTypeId);
    return 1;
}
