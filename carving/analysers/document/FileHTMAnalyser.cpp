/*
 * Match looks at the opening tag, and Analyse searches for the closing tag through
 * FindTextEndMarker, then rounds the recorded size up to a sector boundary.
 */
#include "carving/analysers/document/FileHTMAnalyser.h"

#include "carving/toolkit/CarveBytes.h"
#include "carving/toolkit/SectorWindow.h"
#include "carving/toolkit/TextEndMarker.h"
#include "engine/search/CRawFileInfo.h"
#include "storage/IStorageDevice.h"

namespace {

constexpr std::int64_t kSearchLimit = 1048576;

}  // namespace

int FileHTMAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    // Only the first 14 bytes of a doctype line count: a public identifier
    // may follow.
    if (!HasText(sector, 0, "<HTML", false) && !HasText(sector, 0, "<!DOCTYPE HTML", false))
        return 0;
    if (record) record->SetTypeId(kTypeId);
    return 1;
}

int FileHTMAnalyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    if (!record) return 0;
    TextEndMarker marker;
    marker.marker = "</html>";
    marker.searchLimit = kSearchLimit;
    const int result = FindTextEndMarker(record, device, marker, false);
    // This window serves only to supply the sector size used for rounding.
    const std::int64_t s = SectorWindow(device, record->GetStartSector()).SectorSize();
    const std::int64_t size = record->GetSize();
    // With 512-byte sectors, 1300 becomes (2 + 1) * 512 = 1536, while 1024 and 0 stay unchanged.
    if (size % s != 0) record->SetSize((size / s + 1) * s);
    return result;
}
