/*
 * Claims mobile video by the eight bytes from offset 4, compared without case, and leaves the size
 * at 0 until Analyse has Mp4BoxWalker walk the boxes with the session's carve limit.
 */
#include "carving/analysers/video/File3GPAnalyser.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "carving/analysers/video/Mp4BoxWalker.h"
#include "carving/analysers/video/VideoBytes.h"
#include "carving/toolkit/CarveBytes.h"
#include "engine/search/CRawFileInfo.h"

namespace {

constexpr std::array<std::string_view, 4> kBrands = {"ftyp3g2a", "ftyp3gp4", "ftyp3gp5", "ftypmmp4"};

}  // namespace

int File3GPAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    const bool known = std::any_of(kBrands.begin(), kBrands.end(),
                                   [&](std::string_view brand) { return HasText(sector, 4, brand, false); });
    if (!known) return 0;
    record->SetTypeId(2);
    record->SetSize(0);
    return 1;
}

int File3GPAnalyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    Mp4BoxWalker walker;
    const int sized = walker.Walk(record, device, Session().CarveLimit(video::kWalkTimes));
    // Only a walk that sized the file is noted as cut; after a failed one RanPastEnd is not even
    // asked.
    if (sized && walker.RanPastEnd()) Session().NoteCut(record->GetStartSector());
    return sized;
}
