/*
 * Turns bytes seen through the shared sector window into numbers and texts. The integer readers
 * all go through Read, which takes the byte order as an argument, so the fixed-order ones ignore
 * the order set on the cursor. Results are copies, so they stay good when a later read moves the
 * window.
 */
#include "carving/analysers/photo/TiffCursor.h"

#include <algorithm>

#include "carving/toolkit/SectorWindow.h"

std::optional<std::uint32_t> TiffCursor::Read(std::uint64_t offset, int bytes, bool big) const {
    const SectorView v = window_.GetSector(offset);
    if (v.size() < static_cast<std::size_t>(bytes)) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        // Bytes are taken from the most significant down. For the bytes 12 34, big-endian gives
        // 0x1234; little-endian starts at index 1 and gives 0x3412.
        const std::uint32_t b = v[static_cast<std::size_t>(big ? i : bytes - 1 - i)];
        value = (value << 8) | b;
    }
    return value;
}

std::optional<std::uint32_t> TiffCursor::U16(std::uint64_t offset) const { return Read(offset, 2, big_); }
std::optional<std::uint32_t> TiffCursor::U32(std::uint64_t offset) const { return Read(offset, 4, big_); }
std::optional<std::uint32_t> TiffCursor::U32Stored(std::uint64_t offset) const { return Read(offset, 4, false); }
std::optional<std::uint32_t> TiffCursor::BigU32(std::uint64_t offset) const { return Read(offset, 4, true); }

std::optional<std::uint32_t> TiffCursor::Element(std::uint64_t offset, std::uint64_t size) const {
    if (size == 2) return U16(offset);
    if (size == 4) return U32(offset);
    return std::nullopt;
}

std::optional<std::string> TiffCursor::Text(std::uint64_t offset) const {
    const SectorView v = window_.GetSector(offset);
    if (v.empty()) return std::nullopt;
    const std::size_t n = std::min<std::size_t>(v.size(), 64);
    // With no NUL in reach the search stops at the limit and the text is all n bytes.
    const auto nul = std::find(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n), 0);
    return std::string(v.begin(), nul);
}

bool TiffCursor::StartsWith(std::uint64_t offset, const std::string& prefix) const {
    const SectorView v = window_.GetSector(offset);
    // The size test comes first, so the comparison cannot run past the view.
    return v.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), v.begin());
}

std::uint64_t TiffTypeSize(std::uint32_t type) {
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
    }
}
