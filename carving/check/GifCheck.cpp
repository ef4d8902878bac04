#include "carving/check/ChunkChecks.h"
#include "carving/check/GifLzw.h"

namespace {

constexpr const char* kGif = "GIF";

// Past the sub-blocks from `p` (to their zero-length end), or nothing.
std::optional<std::int64_t> SkipSubBlocks(CheckedBytes& bytes, std::int64_t p) {
    while (true) {
        const auto length = bytes.At(p, 1);
        if (!length) return std::nullopt;
        p += 1 + *length->U8(0);
        if (*length->U8(0) == 0) return p;
    }
}

// An image's sub-blocks from `p`, their codes decoded: past their end, or
// nothing when a read fails; `broken` where the codes stop being the
// image's (-1 while they hold).
std::optional<std::int64_t> DecodeSubBlocks(CheckedBytes& bytes, std::int64_t p, GifLzw& lzw, std::int64_t& broken) {
    while (true) {
        const auto length = bytes.At(p, 1);
        if (!length) return std::nullopt;
        const std::uint8_t n = *length->U8(0);
        if (n == 0) return p + 1;
        const auto block = bytes.At(p + 1, n);
        if (!block) return std::nullopt;
        if (broken < 0 && !lzw.Feed(block->bytes())) broken = p;
        p += 1 + n;
    }
}

std::int64_t ColourTable(std::uint8_t flags) { return (flags & 0x80) ? 3 * (std::int64_t{2} << (flags & 7)) : 0; }

}  // namespace

// Verified when every image's codes decode to all of its pixels; a code
// size no decoder takes (9 to 11) or an empty image leaves the file a walk
// of its blocks.
ContentCheckResult CheckGif(CheckedBytes& bytes) {
    // Each image's decoder, one at a time, counted on the check's memory.
    CheckMemory::Counted held(bytes.Memory());
    if (!bytes.Hold(held, sizeof(GifLzw))) return ReadFailed(bytes, kGif, 0);
    const auto screen = bytes.At(0, 13);
    if (!screen) return ReadFailed(bytes, kGif, 0);
    std::int64_t p = 13 + ColourTable(*screen->U8(10));
    bool decoded = true;
    while (true) {
        const auto introducer = bytes.At(p, 1);
        if (!introducer) return ReadFailed(bytes, kGif, p);
        const std::uint8_t kind = *introducer->U8(0);
        if (kind == 0x3B) return decoded ? CheckedWhole(kGif, p + 1) : CheckedStructure(kGif, p + 1);
        std::optional<std::int64_t> next;
        if (kind == 0x2C) {
            const auto image = bytes.At(p, 11);
            if (!image) return ReadFailed(bytes, kGif, p);
            // Taken before the next read, which may load another window over the descriptor's view.
            const std::int64_t data = p + 10 + ColourTable(*image->U8(9));
            const std::uint64_t pixels = std::uint64_t{*image->U16(5)} * *image->U16(7);
            const auto codeSize = bytes.At(data, 1);
            if (!codeSize) return ReadFailed(bytes, kGif, data);
            const int size = *codeSize->U8(0);
            if (size < 1 || size > 11) return CheckedBroken(kGif, data);
            if (size > 8 || pixels == 0) {
                decoded = false;
                next = SkipSubBlocks(bytes, data + 1);
            } else {
                GifLzw lzw(size, pixels);
                std::int64_t broken = -1;
                next = DecodeSubBlocks(bytes, data + 1, lzw, broken);
                if (next && broken >= 0) return CheckedBroken(kGif, broken);
                // Codes for fewer pixels than the image has: its data is cut.
                if (next && !lzw.Complete()) return CheckedBroken(kGif, *next - 1);
            }
        } else if (kind == 0x21) {
            next = SkipSubBlocks(bytes, p + 2);
        } else {
            return CheckedBroken(kGif, p);
        }
        if (!next) return ReadFailed(bytes, kGif, p);
        p = *next;
        if (bytes.Stopped()) return NotChecked(kGif);
    }
}
