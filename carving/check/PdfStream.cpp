#include "carving/check/PdfStream.h"

#include <algorithm>
#include <string_view>

#include "carving/check/InflateRun.h"
#include "carving/check/PdfTokens.h"

namespace {

// The bytes of an object's text read to find its dictionary's end: an
// object whose "stream" keyword lies further on is not verified.
constexpr std::size_t kObjectText = 8 * 1024;

using Outcome = PdfStreamCheck::Outcome;

bool IsDelimiter(char c) { return IsPdfSpace(static_cast<std::uint8_t>(c)) || std::string_view("/[]<>()%").find(c) != std::string_view::npos; }

// Where the "stream" keyword after the dictionary stands in `text` (npos when
// the object has no stream); `known` false when the text ends before either
// "stream" or "endobj" is seen, or the work bound is passed. Only the
// object's own text is searched (up to its "endobj"), and it is counted as
// work: a file of tiny objects would else search its window over and over.
std::size_t StreamKeyword(CheckedBytes& bytes, std::string_view text, bool& known) {
    const std::size_t endobj = text.find("endobj");
    known = false;
    if (!bytes.Spend(endobj == std::string_view::npos ? text.size() : endobj)) return std::string_view::npos;
    const std::string_view own = text.substr(0, endobj);
    for (std::size_t p = own.find("stream"); p != std::string_view::npos; p = own.find("stream", p + 1)) {
        std::size_t q = p;
        while (q > 0 && IsPdfSpace(static_cast<std::uint8_t>(text[q - 1]))) --q;
        if (q >= 2 && text.substr(q - 2, 2) == ">>") {
            known = true;
            return p;
        }
    }
    known = endobj != std::string_view::npos;
    return std::string_view::npos;
}

// Whether the dictionary's only filter is FlateDecode (`/Filter /FlateDecode`
// or `/Filter [/FlateDecode]`).
bool OnlyFlate(std::string_view dictionary) {
    const std::size_t key = dictionary.find("/Filter");
    if (key == std::string_view::npos) return false;
    std::size_t p = key + 7;
    const auto skip = [&] {
        while (p < dictionary.size() && IsPdfSpace(static_cast<std::uint8_t>(dictionary[p]))) ++p;
    };
    skip();
    const bool array = p < dictionary.size() && dictionary[p] == '[';
    if (array) ++p;
    skip();
    constexpr std::string_view kFlate = "/FlateDecode";
    if (dictionary.substr(p, kFlate.size()) != kFlate) return false;
    p += kFlate.size();
    if (p < dictionary.size() && !IsDelimiter(dictionary[p])) return false;
    skip();
    return !array || (p < dictionary.size() && dictionary[p] == ']');
}

}  // namespace

PdfStreamCheck CheckPdfStream(CheckedBytes& bytes, std::int64_t object) {
    const std::int64_t size = std::min<std::int64_t>(static_cast<std::int64_t>(kObjectText), bytes.Size() - object);
    const auto r = bytes.At(object, static_cast<std::size_t>(std::max<std::int64_t>(0, size)));
    if (!r) return {Outcome::kReadFault};
    const std::string_view text(reinterpret_cast<const char*>(r->bytes().data()), r->size());
    bool known = false;
    const std::size_t keyword = StreamKeyword(bytes, text, known);
    if (keyword == std::string_view::npos) return {known ? Outcome::kNoStream : Outcome::kNotVerified};
    if (!OnlyFlate(text.substr(0, keyword))) return {Outcome::kNotVerified};
    // The data starts after the keyword's end of line (CR LF or LF).
    std::size_t p = keyword + 6;
    if (p < text.size() && text[p] == '\r') ++p;
    if (p < text.size() && text[p] == '\n') ++p;
    const std::int64_t data = object + static_cast<std::int64_t>(p);
    const InflateResult inflated = InflateRun(bytes, data, static_cast<std::uint64_t>(bytes.Size() - data), true);
    if (inflated.outcome == InflateResult::Outcome::kReadFault) return {Outcome::kReadFault};
    if (inflated.outcome != InflateResult::Outcome::kEnded) return {Outcome::kBroken, data};
    // After the data, an end of line at most, then "endstream".
    const std::int64_t after = data + static_cast<std::int64_t>(inflated.packed);
    const auto end = bytes.At(after, static_cast<std::size_t>(std::min<std::int64_t>(32, bytes.Size() - after)));
    if (!end) return {Outcome::kReadFault};
    std::size_t q = SkipPdfSpace(*end, 0);
    if (!PdfKeyword(*end, q, "endstream")) return {Outcome::kBroken, after};
    return {Outcome::kVerified};
}
