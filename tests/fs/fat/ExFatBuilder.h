// Builds exFAT boot sectors and directory entry sets byte by byte for the tests.
#pragma once

#include "FatTestSupport.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace fat_test {

using Entry32 = std::array<std::uint8_t, 32>;

// Writes the low `width` bytes of v, lowest first: 0x1234 with width 2 becomes 34 12. There is no
// bounds check, so off + width must stay within 32.
inline void Put(Entry32& e, std::size_t off, std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) e[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Packs a time into 32 bits, date in the upper half, with seconds halved so an odd second is lost.
// 2021-03-04 05:06:08 gives 0x526428C4.
constexpr std::uint32_t ExFatStamp(int year, int month, int day, int h, int m, int s) {
    return (static_cast<std::uint32_t>(year - 1980) << 25) | (static_cast<std::uint32_t>(month) << 21) |
           (static_cast<std::uint32_t>(day) << 16) | (static_cast<std::uint32_t>(h) << 11) |
           (static_cast<std::uint32_t>(m) << 5) | static_cast<std::uint32_t>(s / 2);
}

// A valid boot sector of a 64 MiB volume with 512-byte sectors and 4 KiB clusters.
inline std::vector<std::uint8_t> ExFatBoot() {
    std::vector<std::uint8_t> b(512, 0);
    b[0] = 0xEB; b[1] = 0x76; b[2] = 0x90;
    std::memcpy(&b[3], "EXFAT   ", 8);
    PutLE(b, 72, 131072, 8);   // VolumeLength
    PutLE(b, 80, 128, 4);      // FatOffset
    PutLE(b, 84, 64, 4);       // FatLength
    PutLE(b, 88, 256, 4);      // ClusterHeapOffset
    // The heap ends exactly with the volume: 256 + 16352 * 8 = 131072 sectors.
    PutLE(b, 92, 16352, 4);    // ClusterCount
    PutLE(b, 96, 4, 4);        // root
    b[108] = 9;
    b[109] = 3;
    b[110] = 1;
    b[510] = 0x55; b[511] = 0xAA;
    return b;
}

// `secondaries` counts the entries that follow this one. Bytes 2 and 3 stay zero until FileSet
// stores the checksum there.
inline Entry32 FileEntry(std::uint8_t secondaries, std::uint16_t attributes) {
    Entry32 e{};
    e[0] = 0x85;
    e[1] = secondaries;
    Put(e, 4, attributes, 2);
    Put(e, 8, ExFatStamp(2021, 3, 4, 5, 6, 8), 4);
    Put(e, 12, ExFatStamp(2022, 11, 30, 23, 59, 58), 4);
    Put(e, 16, ExFatStamp(2023, 1, 1, 0, 0, 0), 4);
    e[20] = 150;
    return e;
}

inline Entry32 StreamEntry(std::uint8_t nameLength, std::uint32_t firstCluster, std::uint64_t length, bool noFatChain,
                           std::uint16_t nameHash = 0) {
    Entry32 e{};
    e[0] = 0xC0;
    // Bit 1 says that the clusters are contiguous and the FAT is not to be followed: 0x03 with
    // noFatChain, 0x01 without.
    e[1] = static_cast<std::uint8_t>(0x01 | (noFatChain ? 0x02 : 0));
    e[3] = nameLength;
    Put(e, 4, nameHash, 2);
    Put(e, 8, length, 8);
    Put(e, 20, firstCluster, 4);
    Put(e, 24, length, 8);
    return e;
}

inline Entry32 NameEntry(const std::u16string& part) {
    Entry32 e{};
    e[0] = 0xC1;
    // Fifteen units fill bytes 2 to 31; a longer part is cut and a shorter one leaves zeros.
    for (std::size_t i = 0; i < part.size() && i < 15; ++i) Put(e, 2 + 2 * i, part[i], 2);
    return e;
}

inline Entry32 LabelEntry(const std::u16string& label) {
    Entry32 e{};
    e[0] = 0x83;
    e[1] = static_cast<std::uint8_t>(label.size());
    // Only 11 units are stored, but byte 1 counts the whole label, so the two agree only up to
    // that length.
    for (std::size_t i = 0; i < label.size() && i < 11; ++i) Put(e, 2 + 2 * i, label[i], 2);
    return e;
}

// Rotates the 16-bit hash right by one before adding each byte, low byte of a unit first: "A"
// gives 0x0041, then 0x8020. No case folding is done here, so "a" hashes differently.
inline std::uint16_t NameHash(const std::u16string& upcased) {
    std::uint16_t h = 0;
    for (char16_t c : upcased)
        for (std::uint8_t b : {static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>(c >> 8)})
            h = static_cast<std::uint16_t>(((h & 1) ? 0x8000 : 0) + (h >> 1) + b);
    return h;
}

// Uses the same rotation as NameHash, but leaves out bytes 2 and 3, where the sum itself is
// stored; the result is the same before and after storing it.
inline std::uint16_t SetSum(const std::vector<std::uint8_t>& set) {
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < set.size(); ++i)
        if (i != 2 && i != 3) sum = static_cast<std::uint16_t>(((sum & 1) ? 0x8000 : 0) + (sum >> 1) + set[i]);
    return sum;
}

// A whole entry set for a file of `name` with a correct checksum.
inline std::vector<std::uint8_t> FileSet(const std::u16string& name, std::uint32_t firstCluster, std::uint64_t length,
                                         bool noFatChain, std::uint16_t attributes = 0x20) {
    // Rounds up to whole name entries: 15 units need one, 16 need two, and an empty name none.
    const std::size_t nameEntries = (name.size() + 14) / 15;
    std::vector<Entry32> entries = {FileEntry(static_cast<std::uint8_t>(1 + nameEntries), attributes),
                                    StreamEntry(static_cast<std::uint8_t>(name.size()), firstCluster, length,
                                                noFatChain, NameHash(name))};
    for (std::size_t i = 0; i < nameEntries; ++i) entries.push_back(NameEntry(name.substr(i * 15, 15)));
    std::vector<std::uint8_t> set;
    for (auto& e : entries) set.insert(set.end(), e.begin(), e.end());
    // Must come last, since the sum covers every other byte of the set.
    PutLE(set, 2, SetSum(set), 2);
    return set;
}

}  // namespace fat_test
