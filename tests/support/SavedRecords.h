// Saved file-properties records rewritten into the layouts older scans saved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvtest {

// The record as it was saved before the valid data length was kept: `word`
// is the offset of the 32-bit flags before the runs; its 0x2 flag is
// cleared and the 8 bytes of the length after the word are taken out.
inline std::vector<std::uint8_t> WithoutSavedValidDataLength(std::vector<std::uint8_t> bytes, std::size_t word) {
    if (bytes.size() < word + 12) return bytes;
    bytes[word] = static_cast<std::uint8_t>(bytes[word] & ~0x2);
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(word + 4),
                bytes.begin() + static_cast<std::ptrdiff_t>(word + 12));
    return bytes;
}

}  // namespace qvtest
