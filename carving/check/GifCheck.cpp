#include "carving/check/ChunkChecks.h"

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

std::int64_t ColourTable(std::uint8_t flags) { return (flags & 0x80) ? 3 * (std::int64_t{2} << (flags & 7)) : 0; }

}  // namespace

ContentCheckResult CheckGif(CheckedBytes& bytes) {
    const auto screen = bytes.At(0, 13);
    if (!screen) return ReadFailed(bytes, kGif, 0);
    std::int64_t p = 13 + ColourTable(*screen->U8(10));
    while (true) {
        const auto introducer = bytes.At(p, 1);
        if (!introducer) return ReadFailed(bytes, kGif, p);
        const std::uint8_t kind = *introducer->U8(0);
        if (kind == 0x3B) return CheckedWhole(kGif);
        std::optional<std::int64_t> next;
        if (kind == 0x2C) {
            const auto image = bytes.At(p, 11);
            if (!image) return ReadFailed(bytes, kGif, p);
            const std::int64_t data = p + 10 + ColourTable(*image->U8(9));
            const auto codeSize = bytes.At(data, 1);
            if (!codeSize) return ReadFailed(bytes, kGif, data);
            if (*codeSize->U8(0) < 1 || *codeSize->U8(0) > 11) return CheckedBroken(kGif, data);
            next = SkipSubBlocks(bytes, data + 1);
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
