/*
 * Both tests check the range first and then compare byte by byte, differing only in the folding of
 * letters.
 */
#include "carving/analysers/document/DocumentBytes.h"

#include <algorithm>


namespace document {

namespace {

unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

}  // namespace

bool HasBytes(SectorView view, std::uint64_t offset, std::string_view bytes) {
    // Subtracting after the offset check cannot wrap, while offset + size could for a huge offset.
    // An empty text matches at any offset up to the view's end.
    if (offset > view.size() || bytes.size() > view.size() - offset) return false;
    return std::equal(bytes.begin(), bytes.end(), view.begin() + static_cast<std::ptrdiff_t>(offset),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

bool HasTextNoCase(SectorView view, std::uint64_t offset, std::string_view text) {
    if (offset > view.size() || text.size() > view.size() - offset) return false;
    return std::equal(text.begin(), text.end(), view.begin() + static_cast<std::ptrdiff_t>(offset),
                      [](char a, std::uint8_t b) { return Lower(static_cast<unsigned char>(a)) == Lower(b); });
}

}  // namespace document
