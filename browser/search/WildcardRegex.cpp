#include "browser/search/WildcardRegex.h"

#include <vector>

namespace FileSelCtrl {
namespace {

// One character of a file name. '*' and '?' are written as escapes so that
// the later '?' replacement cannot touch the expression itself.
constexpr std::string_view kNameChar = R"([^/\x2A\x3F:"<>|])";

bool IsEscapedMeta(char c) {
    switch (c) {
        case '[': case ']': case '{': case '}': case '(': case ')':
        case '+': case '|': case '^': case '$': case '-':
            return true;
        default:
            return false;
    }
}

void AppendHexEscape(std::string& out, char c, bool upperCase) {
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    const auto byte = static_cast<unsigned char>(c);
    out += "\\x";
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
}

// Steps shared by names and masks: metacharacters and '.' escaped, '*' and
// '?' turned into name characters; everything else (a backslash too) as is.
void AppendTranslated(std::string& out, std::string_view text) {
    for (const char c : text) {
        if (IsEscapedMeta(c)) {
            AppendHexEscape(out, c, true);
        } else if (c == '.') {
            AppendHexEscape(out, c, false);
        } else if (c == '*') {
            out += kNameChar;
            out += '*';
        } else if (c == '?') {
            out += kNameChar;
        } else {
            out += c;
        }
    }
}

// "**" -> "*", "*??" -> "*", "??*" -> "*"; a run of '?' without a '*' after it stays.
std::string CollapseWildcardRuns(std::string_view p) {
    std::string out;
    std::size_t i = 0;
    while (i < p.size()) {
        if (p[i] == '*') {
            while (i < p.size() && p[i] == '*') ++i;
            while (i < p.size() && p[i] == '?') ++i;
            out += '*';
        } else if (p[i] == '?') {
            std::size_t j = i;
            while (j < p.size() && p[j] == '?') ++j;
            if (j < p.size() && p[j] == '*') {
                while (j < p.size() && p[j] == '*') ++j;
                out += '*';
            } else {
                out.append(p.substr(i, j - i));
            }
            i = j;
        } else {
            out += p[i++];
        }
    }
    return out;
}

}  // namespace

std::string NamePatternToRegex(std::string_view pattern) {
    std::string collapsed = CollapseWildcardRuns(pattern);
    if (!collapsed.empty() && collapsed.back() == '?' && collapsed.find('.') == std::string::npos) collapsed.back() = '*';
    std::string out;
    AppendTranslated(out, collapsed);
    return out;
}

std::optional<std::string> MaskListToRegex(std::string_view list) {
    if (list.empty()) list = "*";
    std::vector<std::string_view> masks;
    std::size_t start = 0;
    for (;;) {
        const std::size_t semi = list.find(';', start);
        const std::string_view piece = list.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start);
        if (semi == std::string_view::npos) {
            if (!piece.empty()) masks.push_back(piece);
            break;
        }
        // Empty texts count as masks once a first real mask was seen.
        if (!piece.empty() || !masks.empty()) masks.push_back(piece);
        start = semi + 1;
    }
    if (masks.empty()) return std::nullopt;
    std::string out;
    for (const std::string_view mask : masks) {
        if (!out.empty()) out += '|';
        out += '(';
        AppendTranslated(out, "*");
        AppendTranslated(out, mask);
        out += "$)";
    }
    return out;
}

}  // namespace FileSelCtrl
