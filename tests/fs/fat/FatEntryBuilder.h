// Builds FAT directory entries byte by byte for the tests.
#pragma once

#include "FatTestSupport.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace fat_test {

using Entry = std::array<std::uint8_t, 32>;

// Packs the years since 1980 into bits 9 to 15, the month into 5 to 8 and the day into 0 to 4.
// 2020-05-17 gives 40<<9 | 5<<5 | 17 = 0x50B1. Nothing is range-checked, so an oversized month
// would spill into the year.
constexpr std::uint16_t DosDate(int year, int month, int day) {
    return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
// Seconds are kept in steps of two, so an odd second rounds down: 10:20:30 gives 10<<11 | 20<<5 |
// 15 = 0x528F.
constexpr std::uint16_t DosTime(int h, int m, int s) {
    return static_cast<std::uint16_t>((h << 11) | (m << 5) | (s / 2));
}

// Writes the low byte first; `off + width` must stay within the 32 bytes.
inline void Put(Entry& e, std::size_t off, std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) e[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// `name11` is the 8+3 name, blank padded.
inline Entry ShortEntry(const std::string& name11, std::uint8_t attr, std::uint32_t cluster, std::uint32_t size) {
    Entry e{};
    std::memcpy(e.data(), name11.data(), std::min<std::size_t>(11, name11.size()));
    e[11] = attr;
    Put(e, 14, DosTime(10, 20, 30), 2);
    Put(e, 16, DosDate(2020, 5, 17), 2);
    Put(e, 18, DosDate(2021, 1, 2), 2);
    // The cluster number is split: 0x00012345 puts 0x0001 here and 0x2345 at offset 26.
    Put(e, 20, cluster >> 16, 2);
    Put(e, 22, DosTime(23, 59, 58), 2);
    Put(e, 24, DosDate(2022, 12, 31), 2);
    Put(e, 26, cluster & 0xFFFF, 2);
    Put(e, 28, size, 4);
    return e;
}

// One long-name entry carrying up to 13 units of `chunk` (NUL then 0xFFFF padding).
inline Entry LongEntry(std::uint8_t ordinal, const std::u16string& chunk) {
    // The units lie in runs of five, six and two, stepping around bytes 11 to 13 and 26 to 27.
    static constexpr std::size_t kOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    Entry e{};
    e[0] = ordinal;
    e[11] = 0x0F;
    for (std::size_t i = 0; i < 13; ++i) {
        // "AB" is stored as A, B, one NUL, then ten 0xFFFF; a full chunk of 13 gets no NUL.
        std::uint16_t u = i < chunk.size() ? chunk[i] : (i == chunk.size() ? 0 : 0xFFFF);
        Put(e, kOffsets[i], u, 2);
    }
    return e;
}

// The long-name entries of `name` (last part first, as on disk), then `shortEntry`.
inline std::vector<std::uint8_t> EntriesWithLongName(const std::u16string& name, const Entry& shortEntry) {
    std::vector<Entry> parts;
    for (std::size_t i = 0; i < name.size(); i += 13) parts.push_back(LongEntry(0, name.substr(i, 13)));
    std::vector<std::uint8_t> out;
    for (std::size_t k = parts.size(); k-- > 0;) {
        // Ordinals count from 1 and the name's last part also carries 0x40. A name of 20 units
        // yields 0x42, then 0x01, then the short entry.
        parts[k][0] = static_cast<std::uint8_t>((k + 1) | (k + 1 == parts.size() ? 0x40 : 0));
        out.insert(out.end(), parts[k].begin(), parts[k].end());
    }
    out.insert(out.end(), shortEntry.begin(), shortEntry.end());
    return out;
}

inline void Append(std::vector<std::uint8_t>& out, const Entry& e) { out.insert(out.end(), e.begin(), e.end()); }

}  // namespace fat_test
