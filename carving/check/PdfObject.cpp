#include "carving/check/PdfObject.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace {

using Outcome = PdfObjectText::Outcome;
using Kind = PdfToken::Kind;

// Most objects' text (to "endobj" or "stream") is read from a first,
// short view; a longer one is read again from a window of its own, and one
// longer than that is not verified.
constexpr std::size_t kShortText = 4096;

std::string_view TextOf(const platform::ByteReader& r) {
    return {reinterpret_cast<const char*>(r.bytes().data()), r.size()};
}

// The text read and whether it runs to the file's end (nothing more to read).
struct View {
    std::string_view text;
    bool toEnd = false;
};

std::optional<View> ViewAt(CheckedBytes& bytes, std::int64_t at, std::size_t most) {
    const std::int64_t left = bytes.Size() - at;
    const auto count = static_cast<std::size_t>(std::clamp<std::int64_t>(left, 0, static_cast<std::int64_t>(most)));
    const auto r = bytes.At(at, count);
    if (!r) return std::nullopt;
    return View{TextOf(*r), static_cast<std::int64_t>(count) == left};
}

bool Keyword(const PdfLexer& lexer, const PdfToken& t, std::string_view word) {
    return t.kind == Kind::kKeyword && lexer.Of(t) == word;
}

// The value and what follows it, read from `view`; `header` the object's
// numbers to find first (none for a trailer, whose follower is
// "startxref"). Text that does not read is damage from the object's start:
// a byte changed early (a string's parenthesis) may show only further on.
PdfObjectText Read(const View& view, std::int64_t at, const PdfReference* header, std::size_t& reached) {
    PdfObjectText out;
    out.outcome = Outcome::kBroken;
    out.at = at;
    PdfLexer lexer(view.text);
    struct Reach {
        const PdfLexer& lexer;
        std::size_t& reached;
        ~Reach() { reached = lexer.At(); }
    } reach{lexer, reached};
    // A text that ends inside the object is read again from a longer view;
    // at the file's end, the object is cut.
    const auto more = [&] {
        if (!view.toEnd) out.outcome = Outcome::kLong;
        return out;
    };
    if (header) {
        const PdfToken number = lexer.Next();
        const PdfToken generation = lexer.Next();
        const PdfToken obj = lexer.Next();
        if (number.kind == Kind::kMore || generation.kind == Kind::kMore || obj.kind == Kind::kMore) return more();
        if (number.begin != 0 || number.Integer() != header->number || generation.Integer() != header->generation ||
            !Keyword(lexer, obj, "obj"))
            return out;
    }
    PdfValue value = ReadPdfValue(lexer);
    if (value.outcome == PdfValue::Outcome::kMore) return more();
    if (value.outcome == PdfValue::Outcome::kDeep) {
        out.outcome = Outcome::kLong;
        return out;
    }
    if (value.outcome == PdfValue::Outcome::kBad) return out;
    const PdfToken follower = lexer.Next();
    if (follower.kind == Kind::kMore) return more();
    const bool stream = header && value.dictionary && Keyword(lexer, follower, "stream");
    if (!stream && !Keyword(lexer, follower, header ? "endobj" : "startxref")) return out;
    if (stream) {
        // Its data starts after the keyword's end of line (CR LF or LF; a CR alone as older writers put it).
        std::size_t p = follower.end;
        if (p + 1 >= view.text.size()) return more();
        if (view.text[p] == '\r') ++p;
        if (view.text[p] == '\n') ++p;
        if (p == follower.end) return out;
        out.stream = true;
        out.data = at + static_cast<std::int64_t>(p);
    }
    value.lengthAt += static_cast<std::size_t>(at);
    out.value = std::move(value);
    out.outcome = Outcome::kRead;
    out.at = -1;
    return out;
}

PdfObjectText ReadAt(CheckedBytes& bytes, std::int64_t at, const PdfReference* header) {
    for (const std::size_t most : {kShortText, CheckedBytes::kWindow}) {
        const auto view = ViewAt(bytes, at, most);
        if (!view) return {};
        std::size_t reached = 0;
        const PdfObjectText read = Read(*view, at, header, reached);
        // The text read counts as work: a file of tiny objects would else read its window over and over.
        if (!bytes.Spend(read.outcome == Outcome::kLong ? view->text.size() : reached)) return {};
        if (read.outcome != Outcome::kLong) return read;
    }
    PdfObjectText out;
    out.outcome = Outcome::kLong;
    return out;
}

}  // namespace

PdfObjectText ReadPdfObject(CheckedBytes& bytes, std::int64_t at, const PdfReference& object) {
    return ReadAt(bytes, at, &object);
}

PdfObjectText ReadPdfTrailer(CheckedBytes& bytes, std::int64_t at) { return ReadAt(bytes, at, nullptr); }
