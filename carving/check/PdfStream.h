// The stream of a PDF object whose dictionary was read: "endstream" after
// its data's /Length (an end of line at most before it), "endobj" after
// that, else damage from the /Length's value. Its data verified where a
// library can: a stream whose only filter is FlateDecode is inflated to its
// end (zlib checks its Adler-32) within that length, only white space after
// it; one whose only filter is DCTDecode is decoded as a JPEG to its
// end-of-image marker. An empty one (/Length 0) is verified, whatever its
// filter. Other streams (raw, other codings, chains, encrypted) are not
// verified.
#pragma once

#include <cstdint>

#include "carving/check/CheckedBytes.h"
#include "carving/check/PdfObject.h"

struct PdfStreamCheck {
    enum class Outcome : std::uint8_t { kVerified, kNotVerified, kBroken, kReadFault };
    Outcome outcome = Outcome::kNotVerified;
    std::int64_t at = -1;  // kBroken: where the stream stops checking
};

// The stream of `object`, its data `length` bytes; `encrypted` data is not decoded.
PdfStreamCheck CheckPdfStream(CheckedBytes& bytes, const PdfObjectText& object, std::uint64_t length, bool encrypted);
