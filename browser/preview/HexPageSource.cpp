/*
 * Turns the loaded file into text pages, pulling each row's bytes through the base class's
 * buffered window. LoadFile has to succeed first, since it sets the line count that LineToOffset
 * checks. A page is then the header followed by what FormatRow appends; a row past the end, or one
 * whose bytes can't be had, appends nothing.
 */
#include "browser/preview/HexPageSource.h"

#include <cstdio>
#include <utility>

namespace FileSelCtrl {

std::string HexPageSource::Header() const {
    return caption_ + std::string(static_cast<std::size_t>(captionTabs_), '\t') +
           "0\t1\t2\t3\t4\t5\t6\t7\t8\t9\tA\tB\tC\tD\tE\tF\r\n";
}

void HexPageSource::SetHeaderCaption(std::string caption, int tabs) {
    caption_ = std::move(caption);
    captionTabs_ = tabs < 1 ? 1 : tabs;
}

bool HexPageSource::LoadFile() {
    if (!ReadFirstWindow()) return false;
    // Rounds up by the remainder instead of adding to length_, which could overflow: 33 bytes give
    // 2 + 1 = 3 rows.
    lineCount_ = length_ / kRowBytes + (length_ % kRowBytes != 0 ? 1 : 0);
    return true;
}

std::string HexPageSource::FormatPage(std::uint32_t first, std::uint32_t end) {
    std::string page = Header();
    for (std::uint32_t row = first; row < end; ++row) FormatRow(row, page);
    return page;
}

void HexPageSource::FormatRow(std::uint32_t row, std::string& out) {
    // Widened before multiplying: in 32 bits, row 0x10000000 times 16 would wrap to 0 and show the
    // file's start again.
    const std::uint64_t b = static_cast<std::uint64_t>(row) * kRowBytes;
    if (b >= length_) return;
    // A short last row carries a tab per missing byte, so its characters
    // start where every other row's do.
    const bool last = b + kRowBytes >= length_;
    const auto n = static_cast<std::uint32_t>(last ? length_ - b : kRowBytes);
    const std::int64_t at = EnsureBuffered(static_cast<std::uint32_t>(b), n);
    if (at < 0) return;
    const std::uint8_t* bytes = Window() + at;
    char cell[16];
    std::snprintf(cell, sizeof cell, "%08X\t\t", static_cast<unsigned>(b));
    out += cell;
    for (std::uint32_t k = 0; k < n; ++k) {
        std::snprintf(cell, sizeof cell, k + 1 < n ? "%02X\t" : "%02X", bytes[k]);
        out += cell;
    }
    // The n bytes brought n - 1 tabs and this adds 16 - n, so the total is 15 for any n.
    for (std::uint32_t k = n; k < kRowBytes; ++k) out += "\t ";
    out += "\t\t";
    for (std::uint32_t k = 0; k < n; ++k) out += HexShownByte(bytes[k]);
    out += "\t\r\n";
}

std::uint32_t HexPageSource::OffsetToLine(std::uint32_t offset) const {
    return offset < length_ ? offset / kRowBytes : 0;
}

std::uint32_t HexPageSource::LineToOffset(std::uint32_t row) const {
    return row < lineCount_ ? row * kRowBytes : 0;
}

}  // namespace FileSelCtrl
