#include "carving/analysers/document/FileEPSAnalyser.h"

#include <algorithm>
#include <string_view>

#include "carving/toolkit/CarveBytes.h"
#include "carving/toolkit/SectorWindow.h"
#include "engine/search/CRawFileInfo.h"
#include "platform/os/ByteReader.h"

namespace {

constexpr std::string_view kPrivateDataEnd = "%AI9_PrivateDataEnd";
// The marker and a two-byte line end.
constexpr std::uint64_t kEndAfterMarker = 21;

// Length of a binary header's file: the preview sections when the header
// says a PostScript or no preview follows, the PostScript section when a TIFF
// preview does; 0 for another kind or no length.
std::uint64_t BinaryLength(SectorView sector) {
    const platform::ByteReader reader(sector);
    const auto field = [&reader](std::size_t offset) -> std::uint64_t { return reader.U32Or(offset); };
    if (HasText(sector, 28, {"\xFF\xFF%!", 4}, false) || HasText(sector, 28, {"\xFF\xFF\0\0", 4}, false))
        return field(12) + field(16) + field(20) + field(24);
    if (HasText(sector, 28, {"\xFF\xFFII", 4}, false)) return field(4) + field(8);
    return 0;
}

}  // namespace

int FileEPSAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    if (HasText(sector, 0, "%!PS-Adobe")) {
        if (record) record->SetTypeId(kTypeId);
        return 1;
    }
    const std::uint64_t length = BinaryLength(sector);
    if (length == 0) return 0;
    if (record) {
        record->SetTypeId(kTypeId);
        record->SetSize(static_cast<std::int64_t>(length));
    }
    return 1;
}

int FileEPSAnalyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    if (!record) return 0;
    SectorWindow window(device, record->GetStartSector());
    if (window.GetSector(0).empty()) return 0;
    const std::uint64_t s = window.SectorSize();
    const std::uint64_t limit = Session().CarveLimit() / 4;
    std::uint64_t p = 0;
    while (p <= limit) {
        SectorView view = window.GetSector(p);
        if (view.size() < s) break;
        if (!SectorEndsInZeros(view, s, 4).value_or(false)) {
            p += s;
            continue;
        }
        std::optional<std::size_t> q = FindBytes(view, s, kPrivateDataEnd);
        if (q) {
            p += *q + kEndAfterMarker;
            break;
        }
        // The marker across the edge with the sector before.
        const bool steppedBack = p > 0;
        if (steppedBack) {
            p -= s;
            view = window.GetSector(p);
        }
        q = FindBytes(view, steppedBack ? 2 * s : s, kPrivateDataEnd);
        if (q) {
            p += *q + kEndAfterMarker;
            break;
        }
        p += steppedBack ? 2 * s : s;
    }
    record->SetSize(static_cast<std::int64_t>(std::min<std::uint64_t>(p, INT64_MAX)));
    return 1;
}
