#include "carving/check/PdfStream.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "carving/check/InflateRun.h"
#include "carving/check/JpegCheck.h"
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

// How a stream's data is coded, as its dictionary's /Filter says.
enum class Coding : std::uint8_t { kRaw, kFlate, kDct, kOther };

// The one filter of `/Filter /Name` or `/Filter [/Name]`: FlateDecode and
// DCTDecode told apart; none is raw; several, or any other, is another coding.
Coding CodingOf(std::string_view dictionary) {
    const std::size_t key = dictionary.find("/Filter");
    if (key == std::string_view::npos) return Coding::kRaw;
    std::size_t p = key + 7;
    const auto skip = [&] {
        while (p < dictionary.size() && IsPdfSpace(static_cast<std::uint8_t>(dictionary[p]))) ++p;
    };
    skip();
    const bool array = p < dictionary.size() && dictionary[p] == '[';
    if (array) ++p;
    skip();
    const auto name = [&](std::string_view filter) {
        if (dictionary.substr(p, filter.size()) != filter) return false;
        const std::size_t after = p + filter.size();
        return after >= dictionary.size() || IsDelimiter(dictionary[after]);
    };
    Coding coding = Coding::kOther;
    if (name("/FlateDecode")) coding = Coding::kFlate;
    else if (name("/DCTDecode")) coding = Coding::kDct;
    else return Coding::kOther;
    p += coding == Coding::kFlate ? 12 : 10;
    skip();
    return !array || (p < dictionary.size() && dictionary[p] == ']') ? coding : Coding::kOther;
}

// Whether "endstream" follows at `after`, an end of line at most before it.
std::optional<bool> EndstreamAt(CheckedBytes& bytes, std::int64_t after) {
    const auto end = bytes.At(after, static_cast<std::size_t>(std::clamp<std::int64_t>(bytes.Size() - after, 0, 32)));
    if (!end) return std::nullopt;
    std::size_t q = SkipPdfSpace(*end, 0);
    return PdfKeyword(*end, q, "endstream");
}

// A deflated stream's data inflated to its end (its Adler-32), "endstream"
// right after it.
PdfStreamCheck CheckFlate(CheckedBytes& bytes, std::int64_t data) {
    const InflateResult inflated = InflateRun(bytes, data, static_cast<std::uint64_t>(bytes.Size() - data), true);
    if (inflated.outcome == InflateResult::Outcome::kReadFault) return {Outcome::kReadFault};
    if (inflated.outcome != InflateResult::Outcome::kEnded) return {Outcome::kBroken, data};
    const std::int64_t after = data + static_cast<std::int64_t>(inflated.packed);
    const auto ends = EndstreamAt(bytes, after);
    if (!ends) return {Outcome::kReadFault};
    return *ends ? PdfStreamCheck{Outcome::kVerified} : PdfStreamCheck{Outcome::kBroken, after};
}

// Past the end-of-image markers from `at` on: ghostscript writes one more
// after an image it copies whole into a stream.
std::int64_t PastEndMarkers(CheckedBytes& bytes, std::int64_t at) {
    while (bytes.Size() - at >= 2) {
        const auto marker = bytes.At(at, 2);
        if (!marker || *marker->U8(0) != 0xFF || *marker->U8(1) != 0xD9) return at;
        at += 2;
    }
    return at;
}

// A JPEG-coded image's data decoded to its end-of-image marker. Bytes after
// it other than more end markers and "endstream" (a trailer its JPEG file
// carried, copied along) are not verified; an image the decoder cannot take
// is not either.
PdfStreamCheck CheckDct(CheckedBytes& bytes, std::int64_t data) {
    const ContentCheckResult image = CheckJpegAt(bytes, data);
    if (bytes.GetFault() == CheckedBytes::Fault::kUnreadable) return {Outcome::kReadFault};
    switch (image.verdict) {
        case ContentVerdict::kBroken: return {Outcome::kBroken, image.stopsAt};
        case ContentVerdict::kWhole: break;
        case ContentVerdict::kNotChecked:
        case ContentVerdict::kStructureOnly: return {Outcome::kNotVerified};
    }
    const std::int64_t after = PastEndMarkers(bytes, image.endsAt);
    if (bytes.GetFault() == CheckedBytes::Fault::kUnreadable) return {Outcome::kReadFault};
    const auto ends = EndstreamAt(bytes, after);
    if (!ends) return {Outcome::kReadFault};
    return {*ends ? Outcome::kVerified : Outcome::kNotVerified};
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
    const Coding coding = CodingOf(text.substr(0, keyword));
    if (coding != Coding::kFlate && coding != Coding::kDct) return {Outcome::kNotVerified};
    // The data starts after the keyword's end of line (CR LF or LF).
    std::size_t p = keyword + 6;
    if (p < text.size() && text[p] == '\r') ++p;
    if (p < text.size() && text[p] == '\n') ++p;
    const std::int64_t data = object + static_cast<std::int64_t>(p);
    return coding == Coding::kFlate ? CheckFlate(bytes, data) : CheckDct(bytes, data);
}
