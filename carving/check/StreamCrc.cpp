/*
 * Carries a CRC-32 over a run of any length by feeding zlib one window at a time, so the run is
 * never asked for whole; a run of length 0 returns `crc` unchanged.
 */
#include "carving/check/StreamCrc.h"

#include <algorithm>
#include <zlib.h>

std::optional<std::uint32_t> StreamCrc(CheckedBytes& bytes, std::int64_t offset, std::uint64_t length,
                                       std::uint32_t crc) {
    uLong sum = crc;
    while (length > 0) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(length, CheckedBytes::kWindow));
        const auto part = bytes.At(offset, want);
        if (!part) return std::nullopt;
        sum = crc32(sum, part->bytes().data(), static_cast<uInt>(want));
        offset += static_cast<std::int64_t>(want);
        length -= want;
    }
    return static_cast<std::uint32_t>(sum);
}

bool HasBytes(platform::Bytes bytes, std::string_view text) {
    // The size is tested first, as std::equal would read past shorter bytes.
    return bytes.size() >= text.size() &&
           std::equal(text.begin(), text.end(), bytes.begin(),
                      [](char t, std::uint8_t b) { return static_cast<std::uint8_t>(t) == b; });
}
