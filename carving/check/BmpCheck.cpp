#include "carving/check/ChunkChecks.h"

namespace {

constexpr const char* kBmp = "BMP";

}  // namespace

ContentCheckResult CheckBmp(CheckedBytes& bytes) {
    const auto head = bytes.At(0, 30);
    if (!head) return ReadFailed(bytes, kBmp, 0);
    const std::uint32_t stated = *head->U32(2);
    const std::uint32_t pixels = *head->U32(10);
    const std::uint32_t info = *head->U32(14);
    if (info != 12 && info != 40 && info != 52 && info != 56 && info != 64 && info != 108 && info != 124)
        return CheckedBroken(kBmp, 14);
    std::int64_t width = 0, height = 0, bits = 0, compression = 0;
    if (info == 12) {
        width = *head->U16(18);
        height = *head->U16(20);
        bits = *head->U16(24);
    } else {
        const auto more = bytes.At(0, 54);
        if (!more) return ReadFailed(bytes, kBmp, 0);
        width = *more->I32(18);
        height = *more->I32(22);
        bits = *more->U16(28);
        compression = *more->U32(30);
    }
    if (height < 0) height = -height;
    if (width <= 0 || height == 0 || pixels < 14 + info ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return CheckedBroken(kBmp, 14);
    // The pixel array of an uncompressed bitmap is its rows, each padded to
    // four bytes; a compressed one's length is the header's to say.
    std::int64_t end = stated;
    if (compression == 0 || compression == 3 || compression == 6) {
        const std::int64_t row = (width * bits + 31) / 32 * 4;
        // Past the file's end before multiplying: a forged height times the
        // row would not fit in 64 bits.
        if (pixels > bytes.Size() || height > (bytes.Size() - pixels) / row) return CheckedBroken(kBmp, bytes.Size());
        end = pixels + row * height;
    }
    if (end < pixels) return CheckedBroken(kBmp, 2);
    if (end > bytes.Size()) return CheckedBroken(kBmp, bytes.Size());
    // The header's file size ends it when it covers the pixels (a colour
    // profile may follow them); the pixels are not verified.
    if (stated >= end && stated <= bytes.Size()) end = stated;
    return CheckedStructure(kBmp, end);
}
