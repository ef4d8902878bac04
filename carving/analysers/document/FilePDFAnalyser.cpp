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
constexpr std::string_view kEndMarker = "%%EOF";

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

// Whether the bytes from `at` to the end of its sector are all zero, and
// there is at least one, or `at` ends a sector and the next one is all zero
// (free space): the file ended at `at` and nothing was written after it.
bool ZerosToSectorEnd(SectorView view, std::uint64_t at, std::uint64_t sectorSize) {
    const std::uint64_t end = at + (sectorSize - at % sectorSize);
    if (end > view.size()) return false;
    return std::all_of(view.begin() + static_cast<std::ptrdiff_t>(at), view.begin() + static_cast<std::ptrdiff_t>(end),
                       [](std::uint8_t b) { return b == 0; });
}

// The end-marker lines of the sectors of one load.
struct MarkerLines {
    std::optional<std::uint64_t> lastEnd;  // where the last one ends, from the view's start
    bool closed = false;                   // zeros follow one (ZerosToSectorEnd): the file ends there
};

// The marker lines whose marker starts in the first `length` bytes of the
// view (a marker and its line end may run on into the bytes after them).
MarkerLines FindMarkerLines(SectorView view, std::uint64_t length, std::uint64_t sectorSize) {
    MarkerLines lines;
    const std::size_t searched = static_cast<std::size_t>(std::min<std::uint64_t>(length + kEndMarker.size() - 1, view.size()));
    for (std::size_t from = 0; from < length;) {
        const auto q = FindBytes(view.subspan(from), searched - from, kEndMarker);
        if (!q || from + *q >= length) break;
        const std::uint64_t at = from + *q + kEndMarker.size();
        lines.lastEnd = at + LineEndAt(view, at);
        if (ZerosToSectorEnd(view, *lines.lastEnd, sectorSize)) {
            lines.closed = true;
            break;
        }
        from = static_cast<std::size_t>(at);
    }
    return lines;
}

bool IsLineSpace(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }
bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// Whether the view opens, after white space and comment lines, with what an
// incremental update (or the main part of a linearized file) starts with:
// an object's header "N G obj", or a cross-reference table; or with as much
// of that as there is before a zero byte (free space after a file cut in
// it), a comment line's bytes too.
bool OpensUpdate(SectorView view) {
    std::size_t i = 0;
    bool some = false;  // bytes of a comment or of the opening read
    const auto ended = [&] { return i >= view.size() || view[i] == 0; };
    while (!ended() && (IsLineSpace(view[i]) || view[i] == '%')) {
        if (view[i] != '%') {
            ++i;
            continue;
        }
        some = true;
        while (!ended() && view[i] != '\r' && view[i] != '\n') ++i;
    }
    if (ended()) return some;
    // The bytes of `word` from i on: whether all of them are there.
    const auto word = [&](std::string_view text) {
        for (const char c : text) {
            if (ended() || view[i] != static_cast<std::uint8_t>(c)) return false;
            ++i;
        }
        return true;
    };
    const std::size_t start = i;
    if (word("xref")) return true;
    if (ended()) return true;  // "x", "xr" or "xre", then the bytes end
    i = start;
    for (int number = 0; number < 2; ++number) {
        const std::size_t digits = i;
        while (!ended() && IsDigit(view[i])) ++i;
        if (i == digits) return false;
        const std::size_t spaces = i;
        while (!ended() && IsLineSpace(view[i])) ++i;
        if (ended()) return true;
        if (i == spaces) return false;
    }
    return word("obj") || ended();
}

// Past the last byte that is not zero from `from` up to `bound`, before the
// first whole sector of zeros (free space after a file cut short) or a read
// that fails: the end of the bytes that are there.
std::uint64_t EndOfBytes(SectorWindow& window, std::uint64_t from, std::uint64_t bound) {
    const std::uint64_t s = window.SectorSize();
    std::uint64_t end = from;
    for (std::uint64_t at = from; at < bound;) {
        const SectorView view = window.GetSector(at);
        const std::uint64_t sectorEnd = std::min((at / s + 1) * s, bound);
        if (view.size() < sectorEnd - at) break;
        const auto sector = view.first(static_cast<std::size_t>(sectorEnd - at));
        const auto last = std::find_if(sector.rbegin(), sector.rend(), [](std::uint8_t b) { return b != 0; });
        if (last != sector.rend()) end = at + static_cast<std::uint64_t>(sector.rend() - last);
        else if (at % s == 0 && sector.size() == s) break;
        at = sectorEnd;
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
    const std::uint64_t blockBytes = static_cast<std::uint64_t>(window.BlockSectors()) * s;
    const std::uint64_t limit = Session().CarveLimit();
    if (blockBytes == 0) return 0;

    // An illustration file saved as PDF carries its PostScript header early.
    for (std::uint64_t at = 0; at < kIllustrationSearch; ++at) {
        const SectorView view = window.GetSector(at);
        if (view.empty()) break;  // the device's end, or a read the walk meets again
        if (HasText(view, 0, "%!PS-Adobe") && TextHolds(view, "Adobe Illustrator")) {
            record->SetTypeId(kIllustrationType);
            break;
        }
    }

    // The walk goes by whole sectors from the file's first byte, so a file
    // however short ends at its own marker line. A sector that begins with a
    // PDF header is another file, which the raw search carves on its own:
    // this one ends before it, also when the text of both runs on without an
    // end marker.
    std::uint64_t p = 0;
    // The file ends with the line of its last end marker before the next
    // document, the walk's end or the carved-file limit: an incremental save
    // adds its objects and a marker after the earlier one, and the bytes
    // after the last line in its sector (the drive's slack) can be anything.
    // Only zeros after a marker line to its sector's end (or a sector of
    // zeros right after it) say on their own that the file ended there.
    std::optional<std::uint64_t> end;
    bool nextFile = false, ranOut = false, closed = false;
    // The end of the last sector walked that is not all zeros.
    std::uint64_t lastText = s;
    while (p <= limit && !nextFile) {
        const SectorView view = window.GetSector(p);
        if (view.size() < s) {
            // A read that failed inside the device drops the file.
            if (p < BytesToDeviceEnd(device, record->GetStartSector()).value_or(0)) return 0;
            ranOut = true;
            break;
        }
        // The whole sectors of this load up to the limit; the view holds the
        // first bytes after them, for a marker line across their end.
        std::uint64_t sectors = std::min<std::uint64_t>(view.size(), blockBytes - p % blockBytes) / s;
        sectors = std::min(sectors, (limit - p) / s + 1);
        std::uint64_t k = p == 0 ? 1 : 0;
        for (; k < sectors; ++k) {
            if (Match(view.subspan(static_cast<std::size_t>(k * s)), nullptr)) {
                nextFile = true;
                break;
            }
        }
        if (nextFile) sectors = k;
        for (std::uint64_t z = 0; z < sectors; ++z) {
            const auto sector = view.subspan(static_cast<std::size_t>(z * s), static_cast<std::size_t>(s));
            if (std::any_of(sector.begin(), sector.end(), [](std::uint8_t b) { return b != 0; }))
                lastText = p + (z + 1) * s;
        }
        const MarkerLines lines = FindMarkerLines(view, sectors * s, s);
        if (lines.lastEnd) end = p + *lines.lastEnd;
        closed = lines.closed;
        if (closed) break;
        p += sectors * s;
    }
    // An update of the file after its last marker line that never reached
    // a marker of its own (cut short, or its marker damaged) is the file's
    // too: the file is kept to the end of the bytes that are there, before
    // the walk's end, and its content check tells it is not whole. Old data
    // after the line is no update.
    if (end && !closed && OpensUpdate(window.GetSector(*end))) p = EndOfBytes(window, *end, p);
    else if (end) p = *end;
    else if (ranOut) {
        // The device ended without a marker: the file is kept up to its
        // last sector that is not all zeros, and is not known whole.
        record->SetSize(static_cast<std::int64_t>(std::min<std::uint64_t>(lastText, INT64_MAX)));
        Session().NoteCut(record->GetStartSector());
        return 1;
    }
    else if (!nextFile && p <= limit) return 0;
    record->SetSize(static_cast<std::int64_t>(std::min<std::uint64_t>(p, INT64_MAX)));
    return 1;
}
