#include "carving/check/Mp3InfoTag.h"

#include <array>

namespace {

// The tag's fields after "Xing" or "Info": flags, then the frame count, the
// byte count, the seek table and the quality, each there when its flag is.
constexpr std::size_t kXingFieldBytes[] = {4, 4, 100, 4};
constexpr std::size_t kExtensionBytes = 36;
constexpr std::size_t kMusicLengthAt = 28;
constexpr std::size_t kMusicCrcAt = 32;
constexpr std::size_t kTagCrcAt = 34;
// The bytes of the tag frame some encoders take the tag's CRC over.
constexpr std::size_t kTagCrcSpan = 190;

constexpr std::array<std::uint16_t, 256> MakeLowFirstTable() {
    std::array<std::uint16_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xA001 : c >> 1;
        table[i] = static_cast<std::uint16_t>(c);
    }
    return table;
}
constexpr auto kLowFirst = MakeLowFirstTable();

std::uint16_t HighFirstCrc(platform::Bytes bytes, std::uint16_t crc) {
    for (const std::uint8_t b : bytes) {
        crc = static_cast<std::uint16_t>(crc ^ (b << 8));
        for (int k = 0; k < 8; ++k)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x8005 : crc << 1);
    }
    return crc;
}

// Bytes of side information after the header (and its CRC) in a Layer III frame.
std::size_t SideInfoBytes(const MpegAudioFrameHeader& header) {
    const bool mono = header.channelMode == 3;
    if (header.mpeg2 == 0) return mono ? 17 : 32;
    return mono ? 9 : 17;
}

// Where the "Xing" or "Info" tag starts in the frame. Encoders put it right
// after the side information whether the frame is protected or not.
std::size_t XingAt(const MpegAudioFrameHeader& header) { return 4 + SideInfoBytes(header); }

}  // namespace

bool HoldsXingTag(platform::Bytes frame, const MpegAudioFrameHeader& header) {
    if (header.layer != 2) return false;
    const std::size_t at = XingAt(header);
    if (!platform::InRange(frame.size(), at, 4)) return false;
    const auto id = frame.subspan(at, 4);
    const auto is = [&](const char* text) {
        for (std::size_t i = 0; i < 4; ++i)
            if (id[i] != static_cast<std::uint8_t>(text[i])) return false;
        return true;
    };
    return is("Xing") || is("Info");
}

std::optional<Mp3InfoTag> ReadMp3InfoTag(platform::Bytes frame, const MpegAudioFrameHeader& header) {
    if (!HoldsXingTag(frame, header)) return std::nullopt;
    const platform::ByteReader r(frame);
    std::size_t at = XingAt(header) + 4;
    const auto flags = r.BE32(at);
    if (!flags) return std::nullopt;
    at += 4;
    for (std::size_t i = 0; i < std::size(kXingFieldBytes); ++i)
        if (*flags & (1u << i)) at += kXingFieldBytes[i];
    if (!r.Has(at, kExtensionBytes)) return std::nullopt;
    const std::size_t crcAt = at + kTagCrcAt;
    const std::uint16_t stored = *r.BE16(crcAt);
    const std::uint16_t upToField = MusicCrc(frame.first(crcAt), 0);
    bool matches = upToField == stored;
    if (!matches && crcAt + 2 <= kTagCrcSpan && frame.size() >= kTagCrcSpan) {
        const std::uint8_t zeros[2] = {0, 0};
        const std::uint16_t withField = MusicCrc(zeros, upToField);
        matches = MusicCrc(frame.subspan(crcAt + 2, kTagCrcSpan - crcAt - 2), withField) == stored;
    }
    if (!matches) return std::nullopt;
    return Mp3InfoTag{*r.BE32(at + kMusicLengthAt), *r.BE16(at + kMusicCrcAt)};
}

std::uint16_t MusicCrc(platform::Bytes bytes, std::uint16_t crc) {
    for (const std::uint8_t b : bytes) crc = static_cast<std::uint16_t>((crc >> 8) ^ kLowFirst[(crc ^ b) & 0xFF]);
    return crc;
}

std::optional<std::size_t> ProtectedBytes(const MpegAudioFrameHeader& header) {
    if (header.layer != 2) return std::nullopt;
    return SideInfoBytes(header);
}

bool FrameCrcMatches(platform::Bytes frame, std::size_t protectedBytes) {
    const platform::ByteReader r(frame);
    if (!r.Has(6, protectedBytes)) return false;
    const std::uint16_t crc = HighFirstCrc(frame.subspan(2, 2), 0xFFFF);
    return HighFirstCrc(frame.subspan(6, protectedBytes), crc) == *r.BE16(4);
}
