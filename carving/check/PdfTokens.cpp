/*
 * Splits PDF text into tokens in two ways that share one table of byte classes. The free functions
 * read a number or a keyword at an offset the caller holds, and move it only on success. The lexer
 * keeps its own place: Next hands out tokens given back first, else calls Scan, which skips white
 * space and comments and picks a reader by the first byte. A token cut off or malformed leaves the
 * place at its start, so asking again gives the same answer.
 */
#include "carving/check/PdfTokens.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// Each byte's class: white space, a delimiter, a regular character, or a
// control character, which no token outside a string holds.
enum class CharClass : std::uint8_t { kRegular, kSpace, kDelimiter, kControl };

// Bytes not named here stay regular, 0x80 and above included, since kRegular is the enum's zero.
// The order matters: tab, line feed, form feed and carriage return are first marked as control
// characters, then turned into white space.
constexpr std::array<CharClass, 256> kClasses = [] {
    std::array<CharClass, 256> classes{};
    for (int c = 1; c < 0x20; ++c) classes[static_cast<std::size_t>(c)] = CharClass::kControl;
    classes[0x7F] = CharClass::kControl;
    // The length is given because the list ends in a NUL, at which a plain C string would stop.
    for (const char c : std::string_view(" \r\n\t\f\0", 6)) classes[static_cast<std::uint8_t>(c)] = CharClass::kSpace;
    for (const char c : std::string_view("()<>[]{}/%")) classes[static_cast<std::uint8_t>(c)] = CharClass::kDelimiter;
    return classes;
}();

}  // namespace

bool IsPdfSpace(std::uint8_t c) { return kClasses[c] == CharClass::kSpace; }

std::size_t SkipPdfSpace(const platform::ByteReader& r, std::size_t at, bool comments) {
    while (const auto c = r.U8(at)) {
        if (IsPdfSpace(*c)) {
            ++at;
        } else if (comments && *c == '%') {
            // The line end that closes the comment is left for the outer loop, which passes it as
            // white space.
            while (const auto d = r.U8(at)) {
                if (*d == '\r' || *d == '\n') break;
                ++at;
            }
        } else {
            break;
        }
    }
    return at;
}

std::optional<std::uint64_t> PdfNumber(const platform::ByteReader& r, std::size_t& at) {
    std::uint64_t value = 0;
    std::size_t digits = 0;
    while (const auto c = r.U8(at + digits)) {
        if (*c < '0' || *c > '9') break;
        // Nineteen nines are still below 2^64, so the value cannot overflow; a twentieth digit
        // gives nothing, and `at` stays where it was.
        if (++digits > 19) return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(*c - '0');
    }
    if (digits == 0) return std::nullopt;
    at += digits;
    return value;
}

bool PdfKeyword(const platform::ByteReader& r, std::size_t& at, std::string_view word) {
    for (std::size_t i = 0; i < word.size(); ++i) {
        const auto c = r.U8(at + i);
        if (!c || *c != static_cast<std::uint8_t>(word[i])) return false;
    }
    at += word.size();
    return true;
}

std::optional<std::uint64_t> PdfKeyNumber(std::string_view dictionary, std::string_view key) {
    // A key whose value is no number does not end the search: in "/Prev /X /Prev 12" the second
    // one gives 12.
    for (std::size_t p = dictionary.find(key); p != std::string_view::npos; p = dictionary.find(key, p + 1)) {
        std::size_t q = p + key.size();
        // "/Prev" must not be the start of a longer name.
        if (q < dictionary.size() && !IsPdfSpace(static_cast<std::uint8_t>(dictionary[q]))) continue;
        const platform::ByteReader r(dictionary.data(), dictionary.size());
        q = SkipPdfSpace(r, q);
        if (const auto n = PdfNumber(r, q)) return n;
    }
    return std::nullopt;
}

bool IsPdfDelimiter(std::uint8_t c) { return kClasses[c] == CharClass::kDelimiter; }

namespace {

bool IsRegular(std::uint8_t c) { return kClasses[c] == CharClass::kRegular; }

bool IsHexDigit(std::uint8_t c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

// Whether a run of regular characters is a number: a sign at most, digits
// with one point at most among or before them, one digit at least; its
// value kept in the token when it is an unsigned integer.
bool IsNumber(std::string_view run, PdfToken& token) {
    // Only a first sign is passed: "-.5" is a number, "1-2" is not.
    std::size_t p = run.empty() || (run[0] != '+' && run[0] != '-') ? 0 : 1;
    const bool signed_ = p == 1;
    std::size_t digits = 0;
    bool point = false;
    std::uint64_t value = 0;
    for (; p < run.size(); ++p) {
        if (run[p] == '.' && !point) {
            point = true;
        } else if (run[p] >= '0' && run[p] <= '9') {
            ++digits;
            // This may wrap in a long run of digits; isInteger, false past 18 digits, tells
            // whether the value can be used.
            value = value * 10 + static_cast<std::uint64_t>(run[p] - '0');
        } else {
            return false;
        }
    }
    if (digits == 0) return false;
    token.isInteger = !point && !signed_ && digits <= 18;
    token.value = value;
    return true;
}

}  // namespace

PdfToken PdfLexer::Next() {
    // Tokens given back were already scanned, so at_ stays past them while handed_ moves over them
    // one by one.
    if (givenCount_ > 0) {
        const PdfToken t = given_[0];
        given_[0] = given_[1];
        --givenCount_;
        handed_ = std::max(handed_, t.end);
        return t;
    }
    const PdfToken t = Scan();
    handed_ = at_;
    return t;
}

// Overwrites whatever still waits in given_, so tokens given back before must have been taken
// again first. `at` is what At returned before `first` was handed out.
void PdfLexer::GiveBack(std::size_t at, const PdfToken& first, const PdfToken* second) {
    given_ = {first, second ? *second : PdfToken{}};
    givenCount_ = second ? 2 : 1;
    handed_ = at;
}

PdfToken PdfLexer::Scan() {
    const char* const text = text_.data();
    const std::size_t size = text_.size();
    while (at_ < size) {
        const auto c = static_cast<std::uint8_t>(text[at_]);
        if (kClasses[c] == CharClass::kSpace) {
            ++at_;
        } else if (c == '%') {
            while (at_ < size && text[at_] != '\r' && text[at_] != '\n') ++at_;
        } else {
            break;
        }
    }
    const auto at = [text](std::size_t p) { return static_cast<std::uint8_t>(text[p]); };
    const std::size_t begin = at_;
    // The end of the text is kMore even for a whole text, where it tells a caller that no tokens
    // are left.
    if (begin >= text_.size()) return {PdfToken::Kind::kMore, begin, begin};
    const std::uint8_t c = at(begin);
    const auto one = [&](PdfToken::Kind kind, std::size_t length) {
        at_ = begin + length;
        return PdfToken{kind, begin, at_};
    };
    switch (c) {
        case '/': return Name(begin);
        case '(': return Literal(begin);
        case '[': return one(PdfToken::Kind::kArrayOpen, 1);
        case ']': return one(PdfToken::Kind::kArrayClose, 1);
        case '<':
            // A "<" at the very end may open a dictionary or a hex string; more text is needed to
            // tell.
            if (begin + 1 >= text_.size()) return {PdfToken::Kind::kMore, begin, begin};
            return at(begin + 1) == '<' ? one(PdfToken::Kind::kDictOpen, 2) : Hex(begin);
        case '>':
            if (begin + 1 >= text_.size()) return {PdfToken::Kind::kMore, begin, begin};
            if (at(begin + 1) == '>') return one(PdfToken::Kind::kDictClose, 2);
            return {PdfToken::Kind::kBad, begin, begin};
        case ')':
        case '{':
        case '}': return {PdfToken::Kind::kBad, begin, begin};
        default:
            if (kClasses[c] == CharClass::kControl) return {PdfToken::Kind::kBad, begin, begin};
            return Regular(begin);
    }
}

PdfToken PdfLexer::Name(std::size_t begin) {
    std::size_t p = begin + 1;
    while (p < text_.size() && IsRegular(static_cast<std::uint8_t>(text_[p]))) {
        if (text_[p] == '#') {
            // Both digits must be in the text before they are judged: "/A#4" at its end is kMore,
            // "/A#4G" is kBad.
            if (p + 2 >= text_.size()) return {PdfToken::Kind::kMore, begin, begin};
            if (!IsHexDigit(static_cast<std::uint8_t>(text_[p + 1])) || !IsHexDigit(static_cast<std::uint8_t>(text_[p + 2])))
                return {PdfToken::Kind::kBad, begin, begin};
            p += 3;
        } else {
            ++p;
        }
    }
    // "/Len" at the end of a partial text may be the start of "/Length".
    if (p >= text_.size() && !whole_) return {PdfToken::Kind::kMore, begin, begin};
    at_ = p;
    return {PdfToken::Kind::kName, begin, p};
}

PdfToken PdfLexer::Literal(std::size_t begin) {
    std::size_t depth = 0;
    // Starts on the opening parenthesis itself, so depth is 1 before a ")" is met and cannot fall
    // below zero. In "(a(b)\))" it goes 1, 2, 1, the escaped ")" is skipped, and the last one ends
    // the string.
    for (std::size_t p = begin; p < text_.size(); ++p) {
        const char c = text_[p];
        if (c == '\\') {
            ++p;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            at_ = p + 1;
            return {PdfToken::Kind::kString, begin, at_};
        }
    }
    return {PdfToken::Kind::kMore, begin, begin};
}

PdfToken PdfLexer::Hex(std::size_t begin) {
    for (std::size_t p = begin + 1; p < text_.size(); ++p) {
        const auto c = static_cast<std::uint8_t>(text_[p]);
        if (c == '>') {
            at_ = p + 1;
            return {PdfToken::Kind::kString, begin, at_};
        }
        // The count of digits is not tested: "<>" and "<ABC>" both pass.
        if (!IsHexDigit(c) && !IsPdfSpace(c)) return {PdfToken::Kind::kBad, begin, begin};
    }
    return {PdfToken::Kind::kMore, begin, begin};
}

PdfToken PdfLexer::Regular(std::size_t begin) {
    const char* const text = text_.data();
    const std::size_t size = text_.size();
    std::size_t p = begin;
    while (p < size && kClasses[static_cast<std::uint8_t>(text[p])] == CharClass::kRegular) ++p;
    if (p >= size && !whole_) return {PdfToken::Kind::kMore, begin, begin};
    at_ = p;
    PdfToken token{PdfToken::Kind::kKeyword, begin, p};
    const char first = text[begin];
    const bool numeric = (first >= '0' && first <= '9') || first == '+' || first == '-' || first == '.';
    // A run such as "1a" or "-" starts like a number but fails IsNumber, which then leaves the
    // token untouched, a keyword.
    if (numeric && IsNumber(text_.substr(begin, p - begin), token)) token.kind = PdfToken::Kind::kNumber;
    return token;
}
