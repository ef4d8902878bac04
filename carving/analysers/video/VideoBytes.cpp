#include "carving/analysers/video/VideoBytes.h"

#include "platform/os/ByteReader.h"

namespace video {

namespace {

std::uint8_t Lower(std::uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c + 32) : c; }

}  // namespace

std::optional<std::uint64_t> ReadBE(SectorView bytes, std::size_t offset, std::size_t width) {
    if (width == 0 || width > 8 || !platform::InRange(bytes.size(), offset, width)) return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = value << 8 | bytes[offset + i];
    return value;
}

bool HasText(SectorView bytes, std::size_t offset, std::string_view text, bool exact) {
    if (text.empty() || !platform::InRange(bytes.size(), offset, text.size())) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto have = bytes[offset + i];
        const auto want = static_cast<std::uint8_t>(text[i]);
        if (exact ? have != want : Lower(have) != Lower(want)) return false;
    }
    return true;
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
