/*
 * Recognises UTF-16LE web pages and finds where their text stops. Match looks only at the first
 * four bytes; Analyse then requires a start tag in the first sector before it walks the device two
 * bytes at a time. The position where the walk stops becomes the size.
 */
#include "carving/analysers/document/FileUnicodeHTMAnalyser.h"

#include <string_view>

#include "carving/toolkit/CarveBytes.h"
#include "carving/toolkit/SectorWindow.h"
#include "engine/search/CRawFileInfo.h"
#include "platform/os/ByteReader.h"

namespace {

constexpr std::uint64_t kWalkLimit = 1048576;
// Two bytes of byte-order mark plus the six characters of "<HTML>" at two bytes each.
constexpr std::uint64_t kWalkStart = 14;
constexpr std::uint64_t kStartTagSearchEnd = 500;
// The end tag and one more character.
constexpr std::uint64_t kEndAfterTag = 16;

char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// Whether the view holds the ASCII `text` as UTF-16LE at `offset`, letter
// case ignored.
bool HasUtf16TextNoCase(SectorView view, std::uint64_t offset, std::string_view text) {
    const platform::ByteReader reader(view);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto unit = reader.U16(static_cast<std::size_t>(offset) + 2 * i);
        // Text cut off by the end of the view counts as a mismatch.
        if (!unit || Lower(static_cast<char16_t>(*unit)) != Lower(static_cast<char16_t>(text[i]))) return false;
    }
    return true;
}

// The page must open with the tag itself or with "<!", as a doctype or comment does; in the second
// case the tag may come later.
bool HasStartTag(SectorView first) {
    if (!HasUtf16TextNoCase(first, 2, "<HTML>") && !HasUtf16TextNoCase(first, 4, "!")) return false;
    // Steps by two from the end of the byte-order mark to stay on character boundaries.
    for (std::uint64_t at = 2; at < kStartTagSearchEnd; at += 2)
        if (HasUtf16TextNoCase(first, at, "<HTML>")) return true;
    return false;
}

}  // namespace

int FileUnicodeHTMAnalyser::Match(SectorView sector, CRawFileInfo* record) {
    if (!HasText(sector, 0, {"\xFF\xFE<\x00", 4})) return 0;
    if (record) record->SetTypeId(kTypeId);
    return 1;
}

int FileUnicodeHTMAnalyser::Analyse(CRawFileInfo* record, IStorageDevice* device) {
    if (!record) return 0;
    SectorWindow window(device, record->GetStartSector());
    if (!HasStartTag(window.GetSector(0))) return 0;
    std::uint64_t p = kWalkStart;
    // If nothing stops the walk, p leaves the loop at 1048578 and the file is still accepted with
    // that size.
    while (p <= kWalkLimit) {
        const SectorView view = window.GetSector(p);
        const auto unit = platform::ByteReader(view).U16(0);
        if (!unit) return 0;
        if (*unit == u'<' && HasUtf16TextNoCase(view, 0, "</HTML>")) {
            // A closing tag found at 100 gives a size of 116: 14 bytes of tag and 2 for the
            // character after it.
            p += kEndAfterTag;
            break;
        }
        // The stopping character is left out of the size, because p still points at it.
        if (*unit == 0xFFFF || *unit == 0xFEFF || *unit == 0) break;
        p += 2;
    }
    record->SetSize(static_cast<std::int64_t>(p));
    return 1;
}
