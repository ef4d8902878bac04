#include "carving/analysers/document/FilePDFAnalyser.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "carving/toolkit/CarveBytes.h"
#include "carving/toolkit/SectorWindow.h"
#include "engine/search/CRawFileInfo.h"

namespace {

constexpr int kIllustrationType = 5;
constexpr std::uint64_t kIllustrationSearch = 1024;
constexpr std::uint64_t kUnalignedStart = 2048;
constexpr std::string_view kEndMarker = "%%EOF";
// Bytes before a sector's start searched with its first bytes for a marker
// across the edge.
constexpr std::uint64_t kEdgeBefore = kEndMarker.size();

// Whether the text of the view, up to its first zero byte, holds `needle`.
bool TextHolds(SectorView view, std::string_view needle) {
    const auto end = std::find(view.begin(), view.end(), std::uint8_t{0});
    return FindBytes(view, static_cast<std::size_t>(end - view.begin()), needle).has_value();
}

// The bytes of the line end (CR, LF or CR LF) at `at`, inside the view.
std::uint64_t LineEndAt(SectorView view, std::uint64_t at) {
    std::uint64_t n = 0;
    if (at < view.size() && view[at] == '\r') ++n;
    if (at + n < view.size() && view[at + n] == '\n') ++n;
    return n;
}

// Where the last end marker among the first `length` bytes of the view
// starts: a later save's marker follows an earlier one.
std::optional<std::size_t> FindLastEndMarker(SectorView view, std::size_t length) {
    std::optional<std::size_t> last;
    length = std::min(length, view.size());
    for (std::size_t from = 0; from < length;) {
        const auto q = FindBytes(view.subspan(from), length - from, kEndMarker);
        if (!q) break;
        last = from + *q;
        from = *last + 1;
    }
    return last;
}

// Where the file ends in a sector whose last few bytes are not all zero:
// the sector's text, up to the zeros at its end (if any), closes with an end
// marker and its line end, so the file's last line fills the sector to
// within those zeros. The line end may go on in the next sector, which the
// view holds unless the device ends.
std::optional<std::uint64_t> EndOfMarkerLineAtSectorEnd(SectorView view, std::uint64_t sectorSize) {
    if (view.size() < sectorSize || sectorSize < kEndMarker.size()) return std::nullopt;
    const SectorView after = view.subspan(static_cast<std::size_t>(sectorSize));
    std::uint64_t end = sectorSize;
    while (end > 0 && view[end - 1] == 0) --end;
    std::uint64_t text = end;
    if (text > 0 && view[text - 1] == '\n') --text;
    if (text > 0 && view[text - 1] == '\r') --text;
    if (text < kEndMarker.size() || !HasText(view, text - kEndMarker.size(), kEndMarker)) return std::nullopt;
    // A line end cut by the sector's end: "%%EOF" or "%%EOF\r" in its last
    // bytes, the rest of the line end at the next sector's start.
    if (end == sectorSize && (text == end || view[end - 1] == '\r')) {
        const std::uint64_t more = text == end ? LineEndAt(after, 0) : (!after.empty() && after[0] == '\n' ? 1 : 0);
        return end + more;
    }
    return end;
}

}  // namespace

int FilePDFAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    if (!HasText(sector, 0, "%PDF-")) return 0;
    if (record) record->SetTypeId(kTypeId);
    return 1;
}

int FilePDFAnalyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    if (!record) return 0;
    SectorWindow window(device, record->GetStartSector());
    const std::uint64_t s = window.SectorSize();
    const std::uint64_t limit = Session().CarveLimit();

    // An illustration file saved as PDF carries its PostScript header early.
    std::uint64_t p = 0;
    for (; p < kIllustrationSearch; ++p) {
        const SectorView view = window.GetSector(p);
        if (view.empty()) return 0;
        if (HasText(view, 0, "%!PS-Adobe") && TextHolds(view, "Adobe Illustrator")) {
            record->SetTypeId(kIllustrationType);
            break;
        }
    }
    if (p % s != 0) p = kUnalignedStart;
    // The walk tests sector ends: on devices whose sectors are larger than
    // 2048 bytes it starts at the sector's start, else it would test the
    // middle of sectors and miss files shorter than its start.
    p -= p % s;

    // A sector that begins with a PDF header is another file, which the raw
    // search carves on its own: this one ends before it, also when the text
    // of both runs on without an end marker.
    for (std::uint64_t q = s; q < p; q += s) {
        const SectorView view = window.GetSector(q);
        if (view.empty()) return 0;
        if (Match(view, nullptr)) {
            record->SetSize(static_cast<std::int64_t>(q));
            return 1;
        }
    }
    while (p <= limit) {
        const SectorView view = window.GetSector(p);
        if (view.size() < s) return 0;
        if (p != 0 && Match(view, nullptr)) break;
        if (!SectorEndsInZeros(view, s, 4).value_or(false)) {
            // The last marker line can end in the sector's last four bytes.
            if (const auto end = EndOfMarkerLineAtSectorEnd(view, s)) {
                p += *end;
                break;
            }
            p += s;
            continue;
        }
        // The file ends with the line of its last end marker.
        if (const auto q = FindLastEndMarker(view, s)) {
            p += *q + kEndMarker.size() + LineEndAt(view, *q + kEndMarker.size());
            break;
        }
        // The marker across the edge with the sector before, when there is
        // one (on sectors above 2048 bytes the walk starts at the file's start).
        if (p >= kEdgeBefore) {
            const SectorView edge = window.GetSector(p - kEdgeBefore);
            if (edge.empty()) return 0;
            if (const auto q = FindBytes(edge, 2 * kEdgeBefore, kEndMarker)) {
                const std::uint64_t after = p - kEdgeBefore + *q + kEndMarker.size();
                p = after + LineEndAt(window.GetSector(after), 0);
                break;
            }
        }
        p += s;
    }
    record->SetSize(static_cast<std::int64_t>(std::min<std::uint64_t>(p, INT64_MAX)));
    return 1;
}
