// Helpers of the scan-result file tests: a private folder, whole-file bytes,
// and a parser of the container written here independently of the code
// under test (sections, block prefixes, zlib expansion by zlib itself).
#pragma once

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

namespace rsf_test {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;


inline Bytes ReadAll(const fs::path& p) { return qvtest::ReadFileBytes(p); }
inline void WriteAll(const fs::path& p, const Bytes& b) { qvtest::WriteFileBytes(p, b); }

// How many entries the folder holds.
inline std::size_t EntryCount(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

inline std::uint32_t Le32(const Bytes& b, std::size_t off) {
    return b[off] | b[off + 1] << 8 | b[off + 2] << 16 | static_cast<std::uint32_t>(b[off + 3]) << 24;
}
inline void PutLe32(Bytes& b, std::size_t off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline Bytes Noise(std::size_t n, unsigned seed = 1) {
    std::mt19937 rng(seed);
    Bytes v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    return v;
}

struct Block {
    std::uint16_t prefix;
    Bytes stored;
    Bytes content;  // expanded by zlib when bit 15 is set
};
struct Section {
    std::size_t offset;
    Bytes id;
    std::uint32_t length;
    std::vector<Block> blocks;
    Bytes Content() const {
        Bytes all;
        for (const auto& b : blocks) all.insert(all.end(), b.content.begin(), b.content.end());
        return all;
    }
};

// Walks the sections after the 132-byte header and splits each into blocks.
inline std::vector<Section> ParseSections(const Bytes& file) {
    std::vector<Section> out;
    std::size_t pos = 132;
    while (pos + 36 <= file.size()) {
        Section s;
        s.offset = pos;
        s.id.assign(file.begin() + pos + 16, file.begin() + pos + 32);
        s.length = Le32(file, pos + 32);
        std::size_t at = pos + 36, end = at + s.length;
        EXPECT_LE(end, file.size());
        while (at + 2 <= end && end <= file.size()) {
            Block b;
            b.prefix = static_cast<std::uint16_t>(file[at] | file[at + 1] << 8);
            std::size_t n = (b.prefix & 0xFFF) + 1u;
            b.stored.assign(file.begin() + at + 2, file.begin() + at + 2 + n);
            if (b.prefix & 0x8000) {
                b.content.resize(4096);
                uLongf len = 4096;
                EXPECT_EQ(uncompress(b.content.data(), &len, b.stored.data(), b.stored.size()), Z_OK);
                b.content.resize(len);
            } else {
                b.content = b.stored;
            }
            s.blocks.push_back(std::move(b));
            at += 2 + n;
        }
        EXPECT_EQ(at, end);
        out.push_back(std::move(s));
        pos = end;
    }
    return out;
}

}  // namespace rsf_test
