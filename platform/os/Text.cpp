/*
 * Converts text between UTF-8 and UTF-16 by way of code points, replacing malformed input instead
 * of failing. The counted-buffer functions run the same string conversions first and leave the
 * capacity check and the copy to Produce. No state is shared between calls.
 */
#include "platform/os/Text.h"
#include "platform/os/Utf8Append.h"

#include <cstdint>
#include <cstring>

namespace platform {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Copies the converted text and its terminator into `out` when it has room
// for them; the counted-buffer contract of AnsiToWide and WideToAnsi.
template <class Out, class Str>
int Produce(const Str& converted, Out* out, int* count) {
    // Counted in units of Out with the terminator, so "abc" needs 4 in either direction.
    const int needed = static_cast<int>(converted.size()) + 1;
    if (out != nullptr) {
        // A short buffer is left untouched and the count is zeroed; there is no partial copy.
        if (*count < needed) {
            *count = 0;
            return 0;
        }
        std::memcpy(out, converted.data(), converted.size() * sizeof(Out));
        out[converted.size()] = 0;
    }
    *count = needed;
    return needed;
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c == 0) {
            out.push_back('_');
        } else if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            // Each half carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            AppendUtf8(out, cp);
            // Skips the low half; the loop's own step covers the high one.
            ++i;
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            out.push_back('_');
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        auto b0 = static_cast<unsigned char>(text[i]);
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        std::size_t len = 0;
        char32_t cp = 0;
        char32_t min = 0;
        // C0, C1 and anything above F4 match no range and leave len 0, since they could only begin
        // overlong forms or values past U+10FFFF.
        if (b0 >= 0xC2 && b0 <= 0xDF) { len = 2; cp = b0 & 0x1F; min = 0x80; }
        else if (b0 >= 0xE0 && b0 <= 0xEF) { len = 3; cp = b0 & 0x0F; min = 0x800; }
        else if (b0 >= 0xF0 && b0 <= 0xF4) { len = 4; cp = b0 & 0x07; min = 0x10000; }
        // Starts at 1 so that even a bad lead byte is consumed and the outer loop moves on.
        std::size_t got = 1;
        if (len) {
            // Stops at the first byte that does not continue the character, which is then read
            // afresh: E2 82 41 gives one U+FFFD followed by "A".
            while (got < len && i + got < text.size() && IsContinuation(static_cast<unsigned char>(text[i + got]))) {
                cp = (cp << 6) | (static_cast<unsigned char>(text[i + got]) & 0x3F);
                ++got;
            }
        }
        // The minimum for the length rejects overlong forms: E0 80 80 has the right shape but
        // decodes to 0, below 0x800.
        bool valid = len && got == len && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!valid) {
            // One replacement for the lead byte and the continuation bytes it took.
            out.push_back(kReplacement);
            i += got;
            continue;
        }
        if (cp >= 0x10000) {
            // The reverse of the pairing in Utf16ToUtf8: 0x1F600 leaves 0xF600, whose upper bits
            // 0x3D give D83D and lower bits 0x200 give DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

std::string_view CutUtf8View(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // text[maxBytes] is the first byte left out. When it continues a character,
    // step back (at most three bytes) to that character's lead byte and cut there;
    // a longer run of continuation bytes is not UTF-8, so cut it as bytes.
    std::size_t k = maxBytes;
    // Reading text[k] is in range because the text is longer than maxBytes here. Cutting C3 A9 at
    // 1 finds A9, steps back to C3 and returns an empty view.
    for (int steps = 0; steps < 3 && k > 0 && IsContinuation(static_cast<unsigned char>(text[k])); ++steps) --k;
    if (IsContinuation(static_cast<unsigned char>(text[k]))) k = maxBytes;
    return text.substr(0, k);
}

std::string CutUtf8(std::string_view text, std::size_t maxBytes) {
    return std::string(CutUtf8View(text, maxBytes));
}

std::u16string Utf16LeBytesToText(const void* bytes, std::size_t byteCount) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    std::u16string out(byteCount / 2, u'\0');
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    return out;
}

int AnsiToWide(const char* text, char16_t* out, int* count) {
    if (text == nullptr || count == nullptr) return 0;
    return Produce(Utf8ToUtf16(text), out, count);
}

int WideToAnsi(const char16_t* text, char* out, int* count) {
    if (text == nullptr || count == nullptr) return 0;
    return Produce(Utf16ToUtf8(std::u16string_view(text)), out, count);
}

char LowerAsciiLetter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

int LowerCaseAscii(char* text) {
    if (text == nullptr) return 0;
    // Bytes of multi-byte UTF-8 characters all lie outside the ASCII range, so lowering byte by
    // byte cannot damage them.
    for (char* p = text; *p != '\0'; ++p) *p = LowerAsciiLetter(*p);
    return 0;
}

}  // namespace platform
