// A small LZNT1 compressor for the tests only: greedy longest matches,
// stored chunks where compression does not pay. It lets the tests check the
// decoder against round trips of many inputs, not just hand-made chunks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace writer_test {

inline void PutLe16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// One chunk of at most 4096 input bytes, header included.
inline std::vector<std::uint8_t> CompressLznt1Chunk(std::span<const std::uint8_t> in) {
    std::vector<std::uint8_t> out(2);
    std::size_t p = 0;
    while (p < in.size()) {
        const std::size_t flagAt = out.size();
        out.push_back(0);
        for (int bit = 0; bit < 8 && p < in.size(); ++bit) {
            unsigned k = 0;
            for (std::size_t v = p == 0 ? 0 : p - 1; v > 15; v >>= 1) ++k;
            const std::size_t maxDisp = std::size_t{1} << (4 + k);
            const std::size_t maxLen = (0xFFFu >> k) + 3;
            std::size_t bestLen = 0, bestDisp = 0;
            for (std::size_t d = 1; d <= std::min(p, maxDisp); ++d) {
                std::size_t l = 0;
                while (l < maxLen && p + l < in.size() && in[p + l] == in[p + l - d]) ++l;
                if (l > bestLen) bestLen = l, bestDisp = d;
            }
            if (bestLen >= 3) {
                const auto token = static_cast<std::uint16_t>(((bestDisp - 1) << (12 - k)) | (bestLen - 3));
                out[flagAt] |= static_cast<std::uint8_t>(1u << bit);
                out.push_back(static_cast<std::uint8_t>(token));
                out.push_back(static_cast<std::uint8_t>(token >> 8));
                p += bestLen;
            } else {
                out.push_back(in[p++]);
            }
        }
    }
    if (out.size() - 2 >= in.size()) {
        // Stored: (h & 0xFFF) + 1 data bytes.
        out.assign(2, 0);
        out.insert(out.end(), in.begin(), in.end());
        PutLe16(out, 0, static_cast<std::uint16_t>(0x3000 | (in.size() - 1)));
        return out;
    }
    PutLe16(out, 0, static_cast<std::uint16_t>(0xB000 | (out.size() - 3)));
    return out;
}

// A whole unit: chunks of 4096 bytes one after another.
inline std::vector<std::uint8_t> CompressLznt1Unit(std::span<const std::uint8_t> in) {
    std::vector<std::uint8_t> out;
    for (std::size_t at = 0; at < in.size(); at += 4096) {
        const auto chunk = CompressLznt1Chunk(in.subspan(at, std::min<std::size_t>(4096, in.size() - at)));
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

}  // namespace writer_test
