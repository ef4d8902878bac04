// LZNT1, the chunk format of NTFS-compressed files: each chunk of a
// compression unit expands to at most 4096 bytes. Input comes from damaged
// disks, so every length and back reference is checked before use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ntfs {

inline constexpr std::size_t kLznt1ChunkOutput = 4096;

struct Lznt1ChunkResult {
    std::size_t produced = 0;  // bytes written to the output
    std::size_t consumed = 0;  // bytes of input the chunk occupies, header included
    bool damaged = false;      // the chunk could not be expanded as it claims
};

// Expands the chunk that starts at chunk[0] (its 2-byte header) into output.
// A chunk that declares more bytes than `chunk` holds, a back reference before
// the start of the output, or an expansion past output.size() marks the
// result damaged; what was produced before that stays in the output.
Lznt1ChunkResult DecompressLznt1Chunk(std::span<std::uint8_t> output, std::span<const std::uint8_t> chunk);

// Expands one compression unit held in `input` (chunks one after another)
// into `output`, placing chunk i at i x 4096 and leaving the bytes no chunk
// produced as they are (the caller clears them). Stops at a chunk header of 0,
// when fewer than 2 input bytes remain, at the end of the output, or at a
// damaged chunk. True when no chunk was damaged.
bool DecompressLznt1Unit(std::span<std::uint8_t> output, std::span<const std::uint8_t> input);

}  // namespace ntfs
