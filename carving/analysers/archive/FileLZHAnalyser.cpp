/*
 * Matches on the method text of the first member, then walks from member to member by adding up
 * their lengths. Each member's method is tested again, and one that fails ends the archive there,
 * or rejects the file when it is the very first. The walk also ends past the session's limit or
 * where no more bytes can be read.
 */
#include "carving/analysers/archive/FileLZHAnalyser.h"

#include <algorithm>
#include <climits>
#include <string_view>

#include "carving/toolkit/SectorWindow.h"
#include "engine/search/CRawFileInfo.h"
#include "platform/os/ByteReader.h"

namespace {

bool HasMethod(SectorView bytes) {
    if (bytes.size() < 7) return false;
    const std::string_view method(reinterpret_cast<const char*>(bytes.data()) + 2, 5);
    return method == "-lh5-" || method == "-lh0-";
}

}  // namespace

int FileLZHAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    if (!HasMethod(sector)) return 0;
    if (record) record->SetTypeId(GetTypeId());
    return 1;
}

int FileLZHAnalyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    if (!record) return 0;
    SectorWindow window(device, record->GetStartSector());
    SectorView view = window.GetSector(0);
    if (view.empty()) return 0;
    const std::uint64_t limit = Session().CarveLimit(1);
    std::uint64_t position = 0;
    // Every member adds at least its two-byte lead: the walk only moves forward.
    for (;;) {
        const auto packed = platform::le32(view, 7);
        if (!HasMethod(view) || !packed) {
            if (position == 0) return 0;
            break;
        }
        // The first byte counts the header without its two-byte lead: 32 with 1000 packed bytes
        // puts the next member at 1034.
        position += 2 + std::uint64_t{view[0]} + *packed;
        if (position > limit) break;
        view = window.GetSector(position);
        if (view.empty()) break;
    }
    record->SetSize(static_cast<std::int64_t>(std::min<std::uint64_t>(position, INT64_MAX)));
    return 1;
}
