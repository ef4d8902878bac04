/*
 * Pulls the words out of XML by hopping from each '<' to the next '>' and looking at tag names
 * only. A text element's opening tag sends the characters up to the next '<' to AppendDecoded,
 * which resolves references through Reference and filters them with Shown; paragraph ends and
 * break tags add line feeds. An unfinished tag ends the scan and keeps what was gathered.
 */
#include "browser/preview/MarkupText.h"

#include <charconv>
#include <cstdint>
#include <optional>

#include "platform/os/Text.h"
#include "platform/os/Utf8Append.h"

namespace FileSelCtrl {

namespace {

bool Shown(std::uint32_t c) {
    if (c == '\t' || c == '\n') return true;
    // Surrogate code points are refused because they have no valid UTF-8 form.
    if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF)) return false;
    return c <= 0x10FFFF;
}

// The character a reference between '&' and ';' names; nothing when unknown.
std::optional<std::uint32_t> Reference(std::string_view name) {
    if (name == "lt") return '<';
    if (name == "gt") return '>';
    if (name == "amp") return '&';
    if (name == "quot") return '"';
    if (name == "apos") return '\'';
    if (name.size() < 2 || name[0] != '#') return std::nullopt;
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
    // The digits must be used up to the last one, so "#12x" names nothing.
    if (error != std::errc{} || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    return value;
}

// The element's text, with its references decoded.
void AppendDecoded(std::string_view text, std::string& out, std::size_t limit) {
    for (std::size_t i = 0; i < text.size() && out.size() < limit; ++i) {
        const char c = text[i];
        if (c == '&') {
            const std::size_t semi = text.find(';', i);
            // The highest code point, written #x10FFFF, puts the semicolon 9 places on and fits. A
            // '&' without a semicolon this near stays as plain text.
            if (semi != std::string_view::npos && semi - i <= 10) {
                const std::optional<std::uint32_t> named = Reference(text.substr(i + 1, semi - i - 1));
                if (named && Shown(*named)) platform::AppendUtf8(out, *named);
                // A reference that decodes to a character not shown, such as #0, is skipped whole
                // instead of being copied as typed.
                if (named) {
                    i = semi;
                    continue;
                }
            }
        }
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up belong to multi-byte UTF-8 characters and pass through as they are.
        if (byte >= 0x80 || Shown(byte)) out += c;
    }
}

void EndLine(std::string& out) {
    if (!out.empty() && out.back() != '\n') out += '\n';
}

}  // namespace

void AppendMarkupText(std::string_view xml, const MarkupTextTags& tags, std::string& out, std::size_t limit) {
    std::size_t at = 0;
    while (out.size() < limit) {
        const std::size_t open = xml.find('<', at);
        if (open == std::string_view::npos) break;
        const std::size_t close = xml.find('>', open);
        if (close == std::string_view::npos) break;
        std::string_view tag = xml.substr(open + 1, close - open - 1);
        at = close + 1;
        const bool ending = !tag.empty() && tag.front() == '/';
        if (ending) tag.remove_prefix(1);
        const bool empty = !tag.empty() && tag.back() == '/';
        const std::string_view name = tag.substr(0, tag.find_first_of(" \t\r\n/"));
        if (ending) {
            if (name == tags.paragraph) EndLine(out);
        } else if (name == tags.text && !empty) {
            // A self-closed element doesn't get here, as the characters after it are not its text.
            const std::size_t textEnd = xml.find('<', at);
            AppendDecoded(xml.substr(at, textEnd == std::string_view::npos ? xml.size() - at : textEnd - at), out,
                          limit);
        } else if (!tags.lineBreak.empty() && name == tags.lineBreak) {
            out += '\n';
        }
    }
    // The limit is tested before a character is added, so the last one can overshoot it.
    if (out.size() > limit) out = platform::CutUtf8(out, limit);
}

}  // namespace FileSelCtrl
