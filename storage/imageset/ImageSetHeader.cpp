/*
 * Turns the header's raw bytes into fields and does the arithmetic that leads from a chunk number
 * to a part and a byte range. ParseImageSetHeader rejects negative counts, and the running sums in
 * PartOfChunk and IsFirstChunkOfPart rely on that to never decrease.
 */
#include "storage/imageset/ImageSetHeader.h"

#include "platform/os/ByteReader.h"

std::uint32_t ImageSetHeader::SectorSize() const {
    if (sectorSizeField >= 512 && sectorSizeField <= 4096 && sectorSizeField % 512 == 0)
        return static_cast<std::uint32_t>(sectorSizeField);
    return 512;
}

std::int32_t ImageSetHeader::PartOfChunk(std::int64_t chunk) const {
    if (chunk < 0) return -1;
    std::int64_t sum = 0;
    for (std::size_t p = 0; p < chunksPerPart.size(); ++p) {
        // With counts 3, 0, 2 the sums are 3, 3, 5: chunk 2 is in part 0 and chunk 3 in part 2,
        // past the empty part.
        sum += chunksPerPart[p];
        if (sum >= chunk + 1) return static_cast<std::int32_t>(p);
    }
    return -1;
}

bool ImageSetHeader::IsFirstChunkOfPart(std::int64_t chunk) const {
    std::int64_t first = 0;
    for (std::int32_t count : chunksPerPart) {
        // An empty part starts at the same chunk as the next one, so it must not claim that chunk.
        if (chunk == first && count > 0) return true;
        first += count;
        if (first > chunk) return false;
    }
    return false;
}

std::optional<ImageSetHeader> ParseImageSetHeader(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kImageSetHeaderSize) return std::nullopt;
    platform::ByteReader r(bytes.first(kImageSetHeaderSize));
    ImageSetHeader h;
    h.sectorSizeField = *r.I32(256);
    h.compressionType = *r.I32(260);
    h.partCount = *r.I32(268);
    h.chunkTotal = *r.I32(272);
    // The bound must hold before the loop: the last possible count, for part 57, lies at 276 + 228
    // = 504, still inside the header.
    if (h.partCount < 0 || h.partCount > kImageSetMaxParts || h.chunkTotal < 0) return std::nullopt;
    for (std::int32_t p = 0; p < h.partCount; ++p) {
        std::int32_t count = *r.I32(276 + 4 * static_cast<std::size_t>(p));
        if (count < 0) return std::nullopt;
        h.chunksPerPart.push_back(count);
    }
    return h;
}

std::optional<ChunkRange> ResolveChunkRange(bool firstOfPart, std::int32_t previousEnd, std::int32_t end,
                                            std::int64_t partFileSize, std::int64_t maxLength) {
    std::int64_t start = firstOfPart ? 0 : previousEnd;
    if (start < 0 || end < start) return std::nullopt;
    // Ends count from the part's data, not from the file: a previous end of 1000 and an end of
    // 1500 give offset 1512 and length 500, and need a file of at least 2012 bytes.
    if (kImageSetPartDataOffset + end > partFileSize) return std::nullopt;
    if (end - start > maxLength) return std::nullopt;
    return ChunkRange{kImageSetPartDataOffset + start, std::int64_t{end} - start};
}
