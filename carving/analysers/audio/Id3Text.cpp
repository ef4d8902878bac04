/*
 * Turns tag bytes into the program's 8-bit text by way of UTF-16: DecodeId3Text picks a route by
 * the encoding byte, Utf8ToUtf16 checks and expands UTF-8, and WideStringToAnsiString makes the
 * final conversion. Latin-1 and UTF-8 texts are cut at kId3TextBytes, while a UTF-16 text over
 * that length becomes empty. The functions keep no state between calls, and a text they leave
 * unassigned retains the caller's earlier value.
 */
#include "carving/analysers/audio/Id3Text.h"

#include <algorithm>

#include "engine/NameText.h"
#include "engine/search/CRawFileInfo.h"

namespace {

constexpr std::uint8_t kLatin1 = 0, kUtf16WithMark = 1, kUtf8 = 3;
constexpr std::size_t kUtf16Units = kId3TextBytes + 1;

std::u16string UpToZero(std::u16string text) {
    // Without a zero, find gives npos, the largest size, so min keeps the whole text.
    text.resize(std::min(text.size(), text.find(u'\0')));
    return text;
}

// Trailing bytes by lead byte; -1 for a byte that cannot lead.
int TrailingBytes(std::uint8_t lead) {
    if (lead < 0x80) return 0;
    if (lead < 0xC0) return -1;
    if (lead < 0xE0) return 1;
    if (lead < 0xF0) return 2;
    if (lead < 0xF8) return 3;
    if (lead < 0xFC) return 4;
    if (lead < 0xFE) return 5;
    return -1;
}

}  // namespace

std::optional<std::u16string> Utf8ToUtf16(std::span<const std::uint8_t> bytes, std::size_t capacity) {
    static constexpr std::uint32_t kLeadMask[] = {0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
    std::u16string out;
    std::size_t i = 0;
    while (i < bytes.size() && out.size() < capacity) {
        const int trailing = TrailingBytes(bytes[i]);
        if (trailing < 0) return std::nullopt;
        // Tested before the trailing bytes are read, so a sequence cut by the span's end keeps the
        // text decoded so far instead of failing.
        if (i + static_cast<std::size_t>(trailing) >= bytes.size()) break;  // cut sequence
        std::uint32_t value = bytes[i] & kLeadMask[trailing];
        for (int t = 1; t <= trailing; ++t) {
            const std::uint8_t b = bytes[i + t];
            if ((b & 0xC0) != 0x80) return std::nullopt;
            value = value << 6 | (b & 0x3F);
        }
        i += static_cast<std::size_t>(trailing) + 1;
        if (value <= 0xFFFF) {
            out.push_back(static_cast<char16_t>(value));
        } else if (value <= 0x10FFFF) {
            // A surrogate pair is never split: with one unit left, decoding stops.
            if (capacity - out.size() < 2) break;
            value -= 0x10000;
            // 0x1F600 less 0x10000 is 0xF600, which gives the pair 0xD83D, 0xDE00.
            out.push_back(static_cast<char16_t>(0xD800 + (value >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
        } else {
            // Past 32 units, a value beyond Unicode's range ends the text and keeps it; earlier it
            // rejects the whole.
            if (out.size() > 32) break;
            return std::nullopt;
        }
    }
    return out;
}

std::string Latin1Field(std::span<const std::uint8_t> bytes) {
    std::u16string wide;
    for (const std::uint8_t b : bytes) {
        if (b == 0) break;
        wide.push_back(static_cast<char16_t>(b));
    }
    return CutTextAtCharacter(WideStringToAnsiString(wide), kId3TextBytes);
}

void DecodeId3Text(std::span<const std::uint8_t> data, std::string& text) {
    if (data.empty()) return;
    const std::span<const std::uint8_t> body = data.subspan(1);
    switch (data[0]) {
        case kLatin1:
            text = Latin1Field(body);
            return;
        case kUtf16WithMark: {
            if (data.size() <= 3 || data[1] != 0xFF || data[2] != 0xFE) return;
            std::u16string wide;
            // Units are stored low byte first; an odd last byte is dropped.
            for (std::size_t i = 3; i + 1 < data.size(); i += 2)
                wide.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
            const std::string converted = WideStringToAnsiString(UpToZero(std::move(wide)));
            text = converted.size() > kId3TextBytes ? std::string() : converted;
            return;
        }
        case kUtf8: {
            const auto wide = Utf8ToUtf16(body, kUtf16Units);
            text = wide ? CutTextAtCharacter(WideStringToAnsiString(UpToZero(*wide)), kId3TextBytes) : std::string();
            return;
        }
        default:
            return;  // UTF-16 without a mark and unknown encodings leave the text as it was
    }
}
