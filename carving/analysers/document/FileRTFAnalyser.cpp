/*
 * Recognises a rich-text file by its opening bytes, then finds its end by tracking brace depth
 * through the device. Match settles only the type; Analyse needs a record whose start sector is
 * already set, and writes the size on every path that gets past the first read.
 */
#include "carving/analysers/document/FileRTFAnalyser.h"

#include <algorithm>

#include "carving/toolkit/CarveBytes.h"
#include "carving/toolkit/SectorWindow.h"
#include "engine/search/CRawFileInfo.h"

int FileRTFAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    if (!HasText(sector, 0, "{\\rtf")) return 0;
    if (record) record->SetTypeId(kTypeId);
    return 1;
}

int FileRTFAnalyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    if (!record) return 0;
    SectorWindow window(device, record->GetStartSector());
    if (window.GetSector(0).empty()) return 0;
    const std::uint64_t limit = Session().CarveLimit();
    // Match has already seen this brace, so the walk starts at byte 5, just past the signature. In
    // "{\rtf1{a}}" depth goes to 2 at byte 6, 1 at byte 8 and 0 at byte 9, giving a size of 10.
    std::int64_t depth = 1;  // the brace at byte 0
    for (std::uint64_t p = 5;; ++p) {
        if (p > limit) {
            record->SetSize(static_cast<std::int64_t>(p));
            return 1;
        }
        const SectorView view = window.GetSector(p);
        // The size is recorded here too, but the result is 0, unlike at the limit above, where it
        // is 1.
        if (view.empty() || view[0] == 0) {
            record->SetSize(static_cast<std::int64_t>(p));
            return 0;
        }
        if (view[0] == '{') ++depth;
        if (view[0] == '}') --depth;
        if (depth == 0) {
            record->SetSize(static_cast<std::int64_t>(p + 1));
            return 1;
        }
    }
}
