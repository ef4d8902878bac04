/*
 * Match tests two fixed places in the header, and Analyse lets FindTextEndMarker look for the
 * trailer mark, then extends the size it recorded by the bytes that follow the mark.
 */
#include "carving/analysers/document/FileFH11Analyser.h"

#include "carving/toolkit/CarveBytes.h"
#include "carving/toolkit/TextEndMarker.h"
#include "engine/search/CRawFileInfo.h"

namespace {

// The trailer's bytes after the mark.
constexpr std::int64_t kAfterMark = 9;

}  // namespace

int FileFH11Analyser::Match(SectorView sector, CRawFileInfo* record) {
    if (!HasText(sector, 4, {"\x02\x00\x04\x1C\x01\x14\x00\x02\x00\x14\x1C\x01", 12}) ||
        !HasText(sector, 34, "11"))
        return 0;
    if (record) record->SetTypeId(kTypeId);
    return 1;
}

int FileFH11Analyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    if (!record) return 0;
    TextEndMarker marker;
    // The mark contains a zero byte, so its length of 11 is given: six letters, the zero and four
    // FF bytes.
    marker.marker.assign("Decode\0\xFF\xFF\xFF\xFF", 11);
    marker.searchLimit = static_cast<std::int64_t>(Session().CarveLimit());
    const int result = FindTextEndMarker(record, device, marker, true);
    // A search that read nothing found no file: it stays unsized.
    if (record->GetSize() > 0) record->SetSize((record->GetSize() & 0xFFFFFFFF) + kAfterMark);
    // The search's own verdict is passed on, whether or not the size was extended.
    return result;
}
