/*
 * Walks a PNG's chunks from offset 8, past the signature, which is not looked at here. Each
 * chunk's CRC is computed in windows and compared with the stored one before the walk moves on,
 * and a matching IEND ends it with the file's length.
 */
#include "carving/check/PngCheck.h"

#include <array>
#include <zlib.h>

#include "carving/check/StreamCrc.h"

namespace {

constexpr const char* kPng = "PNG";
constexpr std::uint32_t kLongestChunk = 0x7FFFFFFFu;

bool IsChunkType(platform::Bytes type) {
    for (const std::uint8_t c : type)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    return true;
}

}  // namespace

ContentCheckResult CheckPng(CheckedBytes& bytes) {
    std::int64_t p = 8;
    for (bool first = true;; first = false) {
        const auto head = bytes.At(p, 8);
        if (!head) return ReadFailed(bytes, kPng, p);
        const std::uint32_t length = *head->BE32(0);
        const auto type = *head->Span(4, 4);
        const bool end = HasBytes(type, "IEND");
        if (length > kLongestChunk || !IsChunkType(type) || (first && !HasBytes(type, "IHDR"))) return CheckedBroken(kPng, p);
        const std::array<std::uint8_t, 4> typeBytes{type[0], type[1], type[2], type[3]};
        // The CRC covers the type and the data but not the length, so it is started on the type's
        // four bytes and carried on over the data.
        const auto crc = StreamCrc(bytes, p + 8, length, crc32(crc32(0, nullptr, 0), typeBytes.data(), 4));
        if (!crc) return ReadFailed(bytes, kPng, p);
        const auto stored = bytes.At(p + 8 + length, 4);
        if (!stored) return ReadFailed(bytes, kPng, p);
        if (*stored->BE32(0) != *crc) return CheckedBroken(kPng, p);
        if (end) return CheckedWhole(kPng, p + 12 + std::int64_t{length});
        // Length, type and CRC take 12 bytes: an IHDR of 13 data bytes at 8 puts the next chunk at
        // 33.
        p += 12 + std::int64_t{length};
    }
}
