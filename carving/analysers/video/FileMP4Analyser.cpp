/*
 * Maps the eight bytes from offset 4 to one of three types through a table, then leaves the sizing
 * to Mp4BoxWalker, which gets the session's carve limit.
 */
#include "carving/analysers/video/FileMP4Analyser.h"

#include <string_view>

#include "carving/analysers/video/Mp4BoxWalker.h"
#include "carving/analysers/video/VideoBytes.h"
#include "carving/toolkit/CarveBytes.h"
#include "engine/search/CRawFileInfo.h"

namespace {

struct Brand {
    std::string_view text;  // bytes 4 to 11
    int typeId;
};

// The blanks after M4A and M4V belong to the four-byte brand and are compared too.
constexpr Brand kBrands[] = {
    {"ftypisom", 44}, {"ftypmp41", 44}, {"ftypmp42", 44}, {"ftypM4A ", 45}, {"ftypM4V ", 46},
};

}  // namespace

int FileMP4Analyser::Match(SectorView sector, CRawFileInfo* record) {
    for (const Brand& brand : kBrands) {
        if (!HasText(sector, 4, brand.text, false)) continue;
        record->SetTypeId(brand.typeId);
        record->SetSize(0);
        return 1;
    }
    return 0;
}

int FileMP4Analyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    Mp4BoxWalker walker;
    const int sized = walker.Walk(record, device, Session().CarveLimit(video::kWalkTimes));
    // A file is noted as cut only if it was sized as well.
    if (sized && walker.RanPastEnd()) Session().NoteCut(record->GetStartSector());
    return sized;
}
