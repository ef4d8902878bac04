/*
 * Match compares the opening lines exactly, spaces and line ends included, and Analyse leaves the
 * sizing to FindTextEndMarker.
 */
#include "carving/analysers/document/FileDXFAnalyser.h"

#include "carving/toolkit/CarveBytes.h"
#include "carving/toolkit/TextEndMarker.h"
#include "engine/search/CRawFileInfo.h"

int FileDXFAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    if (!HasText(sector, 0, "  0\r\nSECTION\r\n  2\r\nHEADER\r\n")) return 0;
    if (record) record->SetTypeId(kTypeId);
    return 1;
}

int FileDXFAnalyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    if (!record) return 0;
    TextEndMarker marker;
    marker.marker = "EOF\r\n";
    // The session's carve limit bounds the search for an end line.
    marker.searchLimit = static_cast<std::int64_t>(Session().CarveLimit());
    return FindTextEndMarker(record, device, marker, true);
}
