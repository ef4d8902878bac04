#include "carving/analysers/document/DocumentBytes.h"

#include <algorithm>

#include "carving/toolkit/HeaderTests.h"

namespace document {

namespace {

unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

}  // namespace

bool HasBytes(SectorView view, std::uint64_t offset, std::string_view bytes) {
    if (offset > view.size() || bytes.size() > view.size() - offset) return false;
    return std::equal(bytes.begin(), bytes.end(), view.begin() + static_cast<std::ptrdiff_t>(offset),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

bool HasTextNoCase(SectorView view, std::uint64_t offset, std::string_view text) {
    if (offset > view.size() || text.size() > view.size() - offset) return false;
    return std::equal(text.begin(), text.end(), view.begin() + static_cast<std::ptrdiff_t>(offset),
                      [](char a, std::uint8_t b) { return Lower(static_cast<unsigned char>(a)) == Lower(b); });
}

bool SectorEndsInZeros(SectorView view, std::uint64_t sectorSize, std::uint64_t count) {
    if (sectorSize == 0 || count > sectorSize || view.size() < sectorSize) return false;
    return std::all_of(view.begin() + static_cast<std::ptrdiff_t>(sectorSize - count),
                       view.begin() + static_cast<std::ptrdiff_t>(sectorSize),
                       [](std::uint8_t b) { return b == 0; });
}

std::int64_t FindIn(SectorView view, std::uint64_t length, std::string_view pattern) {
    const auto n = static_cast<int>(std::min<std::uint64_t>({length, view.size(), 0x7FFFFFFF}));
    const auto* found = FindBytes(view.data(), n, reinterpret_cast<const std::uint8_t*>(pattern.data()),
                                  static_cast<int>(pattern.size()));
    return found ? found - view.data() : -1;
}

}  // namespace document
