/*
 * Matches on the engine's name alone and sets type and size at once, the same size for every
 * match.
 */
#include "carving/analysers/maildb/FileMNYAnalyser.h"

#include "carving/toolkit/CarveBytes.h"
#include "engine/search/CRawFileInfo.h"

namespace {

constexpr std::int64_t kFixedSize = 1048576;

}  // namespace

int FileMNYAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    if (!HasText(sector, 4, "MSISAM Database")) return 0;
    record->SetTypeId(kTypeId);
    record->SetSize(kFixedSize);
    return 1;
}
