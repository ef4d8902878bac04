// The 512-byte header of a compressed disk-image set and the arithmetic on
// it: sector size, part of a chunk, and where a chunk's bytes lie in its part.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

inline constexpr std::size_t kImageSetHeaderSize = 512;
inline constexpr std::int64_t kImageSetChunkSectors = 256;
inline constexpr std::int32_t kImageSetMaxParts = 58;       // the per-part table ends at 508
inline constexpr std::int64_t kImageSetChunkTableOffset = 512;
inline constexpr std::int64_t kImageSetPartDataOffset = 512;  // part files skip their first 512 bytes

struct ImageSetHeader {
    std::int32_t sectorSizeField = 0;
    std::int32_t compressionType = 0;
    std::int32_t partCount = 0;
    std::int32_t chunkTotal = 0;
    std::vector<std::int32_t> chunksPerPart;

    // The sector size: the field when it is a multiple of 512 from 512 to 4096, else 512.
    std::uint32_t SectorSize() const;
    std::int64_t SectorCount() const { return std::int64_t{chunkTotal} * kImageSetChunkSectors; }
    // The part that holds a chunk (the first whose running chunk count reaches
    // chunk + 1), or -1 when none does.
    std::int32_t PartOfChunk(std::int64_t chunk) const;
    // True when the chunk is the first of its part.
    bool IsFirstChunkOfPart(std::int64_t chunk) const;
};

// Reads the header fields; nullopt when the bytes are fewer than 512 or the
// set cannot be described by them (a part count outside 0..58, a negative
// chunk total or per-part count).
std::optional<ImageSetHeader> ParseImageSetHeader(std::span<const std::uint8_t> bytes);

// Where a chunk's stored bytes lie in its part file.
struct ChunkRange {
    std::int64_t offset;  // from the start of the part file
    std::int64_t length;
};

// Applies the chunk position rule to the chunk end table words around the
// chunk: `previousEnd` (the entry before it, or the zero word before the
// table) and `end`. The chunk starts at 0 when it is the first of its part,
// else at previousEnd. A negative or decreasing end, an end past the part's
// data, or a length above `maxLength` gives nullopt.
std::optional<ChunkRange> ResolveChunkRange(bool firstOfPart, std::int32_t previousEnd, std::int32_t end,
                                            std::int64_t partFileSize, std::int64_t maxLength);
