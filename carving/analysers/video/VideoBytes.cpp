#include "carving/analysers/video/VideoBytes.h"

#include "platform/os/ByteReader.h"

namespace video {

std::optional<std::uint64_t> ReadBE(SectorView bytes, std::size_t offset, std::size_t width) {
    if (width == 0 || width > 8 || !platform::InRange(bytes.size(), offset, width)) return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = value << 8 | bytes[offset + i];
    return value;
}

std::optional<std::uint64_t> AddSize(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
    return sum;
}

bool StepWithin(std::uint64_t& pos, std::uint64_t length, std::uint64_t end) {
    const auto next = AddSize(pos, length);
    if (!next || *next > end) {
        pos = end;
        return false;
    }
    pos = *next;
    return true;
}

}  // namespace video
