/*
 * Damages copies of one generated PNG and pairs each with the verdict expected and, for most that
 * are not whole, the lowest and highest offset where the check may stop.
 */
#include <gtest/gtest.h>

#include "tests/carving/ContentCheckCases.h"

namespace qvtest {
namespace {

TEST(ContentCheckPng, EveryChunkCrcToIend) {
    constexpr std::size_t kIdat = 4096;
    const FileBytes png = MakePngSample(160, 120, kIdat);
    const auto n = static_cast<std::int64_t>(png.size());
    // A chunk adds 12 bytes to its data: length, type and CRC, 4 each. A CRC mismatch shows that a
    // chunk is damaged but not where, so the stop may lie up to 4108 bytes before the changed
    // byte.
    const std::int64_t chunkSpan = kIdat + 12;
    FileBytes hugeLength = png;
    // Offset 33 is the 8-byte signature plus IHDR's 25. Lengths are big-endian, so 0xF0 here makes
    // at least 0xF0000000, above PNG's limit of 2^31 - 1.
    hugeLength[33] = 0xF0;  // the length of the chunk after IHDR
    const std::size_t middle = png.size() / 2;
    const auto at = static_cast<std::int64_t>(middle);
    ExpectCases(
        {
            {"intact", png, ContentVerdict::kWhole},
            {"zero padding after IEND", Followed(png, Zeros(2000)), ContentVerdict::kWhole},
            {"another file's bytes after IEND", Followed(png, Noise(2000, 1)), ContentVerdict::kStructureOnly, n, n},
            {"the header's CRC changed", Flipped(png, 29), ContentVerdict::kBroken, 8, 8},
            {"a byte of image data flipped", Flipped(png, middle), ContentVerdict::kBroken, at - chunkSpan, at},
            {"a foreign cluster over the image data", Overwritten(png, middle, Noise(4096, 2)), ContentVerdict::kBroken,
             at - chunkSpan, at + 4096},
            {"a cluster of zeros over the image data", Overwritten(png, middle, Zeros(4096)), ContentVerdict::kBroken,
             at - chunkSpan, at + 4096},
            {"cut in the image data", Cut(png, middle), ContentVerdict::kBroken, at, at},
            {"cut before IEND", Cut(png, png.size() - 12), ContentVerdict::kBroken, n - 12, n - 12},
            {"a chunk length past any PNG's", hugeLength, ContentVerdict::kBroken, 33, 33},
        },
        "PNG");
}

}  // namespace
}  // namespace qvtest
