#include "carving/check/PdfStream.h"

#include <algorithm>
#include <optional>

#include "carving/check/InflateRun.h"
#include "carving/check/JpegCheck.h"
#include "carving/check/PdfTokens.h"

namespace {

using Outcome = PdfStreamCheck::Outcome;

// Whether "endstream" (an end of line at most before it) and "endobj" after
// it follow `after`, and where "endstream" ends; nothing when a read fails.
struct Ends {
    bool endstream = false;
    bool endobj = false;
    std::int64_t pastEndstream = -1;
};

std::optional<Ends> EndsAt(CheckedBytes& bytes, std::int64_t after) {
    const auto r = bytes.At(after, static_cast<std::size_t>(std::clamp<std::int64_t>(bytes.Size() - after, 0, 64)));
    if (!r) return std::nullopt;
    Ends ends;
    std::size_t q = SkipPdfSpace(*r, 0);
    if (q > 2 || !PdfKeyword(*r, q, "endstream")) return ends;
    ends.endstream = true;
    ends.pastEndstream = after + static_cast<std::int64_t>(q);
    q = SkipPdfSpace(*r, q, true);
    const auto next = r->U8(q + 6);
    ends.endobj = PdfKeyword(*r, q, "endobj") && (!next || IsPdfSpace(*next) || IsPdfDelimiter(*next));
    return ends;
}

// Whether the bytes from `from` to `to` are white space only.
std::optional<bool> SpaceOnly(CheckedBytes& bytes, std::int64_t from, std::int64_t to) {
    if (from > to || to - from > static_cast<std::int64_t>(CheckedBytes::kWindow)) return false;
    const auto r = bytes.At(from, static_cast<std::size_t>(to - from));
    if (!r) return std::nullopt;
    return SkipPdfSpace(*r, 0) == r->size();
}

// A deflated stream's data inflated to its end (its Adler-32) within its
// length, only white space after it.
PdfStreamCheck CheckFlate(CheckedBytes& bytes, std::int64_t data, std::int64_t end) {
    const InflateResult inflated = InflateRun(bytes, data, static_cast<std::uint64_t>(end - data), true);
    if (inflated.outcome == InflateResult::Outcome::kReadFault) return {Outcome::kReadFault};
    if (inflated.outcome != InflateResult::Outcome::kEnded) return {Outcome::kBroken, data};
    const std::int64_t after = data + static_cast<std::int64_t>(inflated.packed);
    const auto space = SpaceOnly(bytes, after, end);
    if (!space) return {Outcome::kReadFault};
    return *space ? PdfStreamCheck{Outcome::kVerified} : PdfStreamCheck{Outcome::kBroken, after};
}

// Past the end-of-image markers from `at` on: ghostscript writes one more
// after an image it copies whole into a stream.
std::int64_t PastEndMarkers(CheckedBytes& bytes, std::int64_t at, std::int64_t end) {
    while (end - at >= 2) {
        const auto marker = bytes.At(at, 2);
        if (!marker || *marker->U8(0) != 0xFF || *marker->U8(1) != 0xD9) return at;
        at += 2;
    }
    return at;
}

// A JPEG-coded image's data decoded to its end-of-image marker. Bytes after
// it other than more end markers and white space to the stream's end (a
// trailer its JPEG file carried, copied along) are not verified; an image
// the decoder cannot take is not either.
PdfStreamCheck CheckDct(CheckedBytes& bytes, std::int64_t data, std::int64_t end) {
    const ContentCheckResult image = CheckJpegAt(bytes, data);
    if (bytes.GetFault() == CheckedBytes::Fault::kUnreadable) return {Outcome::kReadFault};
    switch (image.verdict) {
        case ContentVerdict::kBroken: return {Outcome::kBroken, image.stopsAt};
        case ContentVerdict::kWhole: break;
        case ContentVerdict::kNotChecked:
        case ContentVerdict::kStructureOnly: return {Outcome::kNotVerified};
    }
    if (image.endsAt > end) return {Outcome::kNotVerified};
    const std::int64_t after = PastEndMarkers(bytes, image.endsAt, end);
    if (bytes.GetFault() == CheckedBytes::Fault::kUnreadable) return {Outcome::kReadFault};
    const auto space = SpaceOnly(bytes, after, end);
    if (!space) return {Outcome::kReadFault};
    return {*space ? Outcome::kVerified : Outcome::kNotVerified};
}

}  // namespace

PdfStreamCheck CheckPdfStream(CheckedBytes& bytes, const PdfObjectText& object, std::uint64_t length, bool encrypted) {
    // A length that runs past the file's end is damage in its value.
    const PdfStreamCheck lengthWrong{Outcome::kBroken, static_cast<std::int64_t>(object.value.lengthAt)};
    if (length > static_cast<std::uint64_t>(bytes.Size() - object.data)) return lengthWrong;
    const std::int64_t end = object.data + static_cast<std::int64_t>(length);
    const auto ends = EndsAt(bytes, end);
    if (!ends) return {Outcome::kReadFault};
    if (!ends->endstream) return lengthWrong;
    if (!ends->endobj) return {Outcome::kBroken, ends->pastEndstream};
    if (encrypted) return {Outcome::kNotVerified};
    // No data at all, as its length says: nothing to decode, whatever its
    // filter (writers give an empty stream the filter of the others).
    if (length == 0) return {Outcome::kVerified};
    switch (object.value.coding) {
        case PdfCoding::kFlate: return CheckFlate(bytes, object.data, end);
        case PdfCoding::kDct: return CheckDct(bytes, object.data, end);
        case PdfCoding::kRaw:
        case PdfCoding::kOther: return {Outcome::kNotVerified};
    }
    return {Outcome::kNotVerified};
}
