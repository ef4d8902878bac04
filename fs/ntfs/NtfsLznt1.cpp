/*
 * Expands LZNT1 data in two layers. The unit function walks the chunks in the input, gives each a
 * window of at most 4096 output bytes at its own fixed position, and steps on by the bytes the
 * chunk occupied. The chunk function reads a 2-byte header and then either copies stored bytes or
 * decodes groups of one flag byte and up to eight items, each a literal byte or a 2-byte back
 * reference. References reach back only within the chunk's own window, so no chunk depends on
 * another's output.
 */
#include "fs/ntfs/NtfsLznt1.h"

#include "platform/os/ByteReader.h"

#include <algorithm>
#include <cstring>

namespace ntfs {

Lznt1ChunkResult DecompressLznt1Chunk(std::span<std::uint8_t> output, std::span<const std::uint8_t> chunk) {
    Lznt1ChunkResult r;
    const auto header = platform::le16(chunk, 0);
    if (!header || output.empty()) {
        r.damaged = !header;
        return r;
    }
    // The low 12 bits hold the data length minus one: a header of 0xB003 means 4 data bytes, and 6
    // bytes consumed with the header.
    const std::size_t dataBytes = (*header & 0xFFFu) + 1;
    r.consumed = dataBytes + 2;
    if (r.consumed > chunk.size()) {
        // Declares more bytes than were read.
        r.damaged = true;
        return r;
    }
    const std::span<const std::uint8_t> data = chunk.subspan(2, dataBytes);

    if (!(*header & 0x8000u)) {
        // Stored as it stands.
        const std::size_t n = std::min(dataBytes, output.size());
        std::memcpy(output.data(), data.data(), n);
        r.produced = n;
        r.damaged = n < dataBytes;
        return r;
    }

    std::size_t in = 0;
    std::size_t out = 0;
    while (in < data.size()) {
        const std::uint8_t flags = data[in++];
        for (int bit = 0; bit < 8 && in < data.size(); ++bit) {
            if (!(flags & (1u << bit))) {
                if (out >= output.size()) {
                    r.damaged = true;
                    r.produced = out;
                    return r;
                }
                output[out++] = data[in++];
                continue;
            }
            const auto token = platform::le16(data, in);
            if (!token || out == 0) {
                // A token cut off by the chunk's end, or a reference before any output.
                r.damaged = true;
                r.produced = out;
                return r;
            }
            in += 2;
            // The split between displacement and length bits follows the
            // position: the more output, the more displacement bits.
            unsigned k = 0;
            // With out = 17, v starts at 16 and k becomes 1, leaving 11 length bits and 5
            // displacement bits: token 0x1002 then means length 5, displacement 3. The unit
            // function's windows of at most 4096 bytes keep k at 8 or below.
            for (std::size_t v = out - 1; v > 15; v >>= 1) ++k;
            const std::size_t length = (*token & (0xFFFu >> k)) + 3;
            const std::size_t displacement = (static_cast<std::size_t>(*token) >> (12 - k)) + 1;
            if (displacement > out) {
                r.damaged = true;
                r.produced = out;
                return r;
            }
            const std::size_t room = output.size() - out;
            const std::size_t n = std::min(length, room);
            // Byte by byte: overlapping references repeat bytes.
            for (std::size_t i = 0; i < n; ++i, ++out) output[out] = output[out - displacement];
            if (n < length) {
                r.damaged = true;
                r.produced = out;
                return r;
            }
        }
    }
    r.produced = out;
    return r;
}

bool DecompressLznt1Unit(std::span<std::uint8_t> output, std::span<const std::uint8_t> input) {
    std::size_t in = 0;
    for (std::size_t at = 0; at < output.size(); at += kLznt1ChunkOutput) {
        const auto header = platform::le16(input, in);
        if (!header || *header == 0) return true;
        // The last window may be shorter: 6000 output bytes give windows of 4096 and 1904, and a
        // chunk that expands past its window counts as damaged.
        const std::size_t capacity = std::min(kLznt1ChunkOutput, output.size() - at);
        const Lznt1ChunkResult r = DecompressLznt1Chunk(output.subspan(at, capacity), input.subspan(in));
        if (r.damaged) return false;
        in += r.consumed;
    }
    return true;
}

}  // namespace ntfs
