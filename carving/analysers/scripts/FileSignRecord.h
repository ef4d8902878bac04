// One signature of a user script: a byte pattern of up to 16 bytes at a fixed
// offset of a file's first sector (offset + length never passes byte 512).
#pragma once

#include <array>
#include <cstdint>

struct FileSignRecord {
    static constexpr std::size_t kBufferBytes = 260;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    std::array<std::uint8_t, kBufferBytes> bytes{};  // the pattern, the rest zero
};
