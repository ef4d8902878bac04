// The PDF tokens the content check reads: numbers, keywords and the object
// header "N G obj", from a reader's view at an offset; and a lexer over an
// object's text that tells a token well formed, malformed, or running past
// the text it was given.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/os/ByteReader.h"

bool IsPdfSpace(std::uint8_t c);
bool IsPdfDelimiter(std::uint8_t c);
// The offset past white space from `at`, and past comments too when asked.
std::size_t SkipPdfSpace(const platform::ByteReader& r, std::size_t at, bool comments = false);
// An unsigned number at `at` (at most 19 digits), and the offset past it.
std::optional<std::uint64_t> PdfNumber(const platform::ByteReader& r, std::size_t& at);
// Whether `word` stands at `at`; the offset is moved past it when it does.
bool PdfKeyword(const platform::ByteReader& r, std::size_t& at, std::string_view word);
// The number of a key's value inside a dictionary text (`/Prev 1234`).
std::optional<std::uint64_t> PdfKeyNumber(std::string_view dictionary, std::string_view key);

struct PdfToken {
    enum class Kind : std::uint8_t {
        kMore,  // the text ends inside the token (or before one starts)
        kBad,   // bytes no PDF token is made of
        kDictOpen,
        kDictClose,
        kArrayOpen,
        kArrayClose,
        kName,
        kString,
        kNumber,
        kKeyword,  // a run of regular characters that is not a number: true, R, endobj...
    };
    Kind kind = Kind::kMore;
    std::size_t begin = 0;
    std::size_t end = 0;
    bool isInteger = false;   // kNumber: an unsigned integer of at most 18 digits
    std::uint64_t value = 0;  // when isInteger
    std::optional<std::uint64_t> Integer() const { return isInteger ? std::optional<std::uint64_t>(value) : std::nullopt; }
};

// The tokens of a PDF object's text, one after another, white space and
// comments between them skipped. Strict: a name's "#" takes two hex
// digits, a number is all digits (one point, a sign first), a hex string
// holds hex digits and spaces only, a literal string's parentheses balance.
class PdfLexer {
public:
    // `whole`: the text is all there is (a value already read), so a token
    // may end where it ends; else a token there may go on past it.
    explicit PdfLexer(std::string_view text, bool whole = false) : text_(text), whole_(whole) {}
    PdfToken Next();
    // Past the last token handed out.
    std::size_t At() const { return handed_; }
    // The one or two tokens handed out after `at` given back: Next hands them out again.
    void GiveBack(std::size_t at, const PdfToken& first, const PdfToken* second = nullptr);
    std::string_view Text() const { return text_; }
    std::string_view Of(const PdfToken& t) const { return text_.substr(t.begin, t.end - t.begin); }

private:
    PdfToken Scan();
    PdfToken Name(std::size_t begin);
    PdfToken Literal(std::size_t begin);
    PdfToken Hex(std::size_t begin);
    PdfToken Regular(std::size_t begin);

    std::string_view text_;
    bool whole_ = false;
    std::size_t at_ = 0;  // where the next scan starts
    std::size_t handed_ = 0;
    std::array<PdfToken, 2> given_{};  // tokens given back, the first first
    std::size_t givenCount_ = 0;
};
