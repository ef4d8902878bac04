// The data of a PDF object's stream, verified where a library can: a stream
// whose only filter is FlateDecode is inflated to its end (zlib checks its
// Adler-32) and "endstream" must follow it; one whose only filter is
// DCTDecode is decoded as a JPEG to its end-of-image marker, "endstream"
// after it. Other streams (raw, other codings, chains, encrypted) are not
// verified.
#pragma once

#include <cstdint>

#include "carving/check/CheckedBytes.h"

struct PdfStreamCheck {
    enum class Outcome : std::uint8_t { kNoStream, kVerified, kNotVerified, kBroken, kReadFault };
    Outcome outcome = Outcome::kNotVerified;
    std::int64_t at = -1;  // kBroken: where the stream's data stops checking
};

// The stream of the object whose header ("N G obj") starts at `object`.
PdfStreamCheck CheckPdfStream(CheckedBytes& bytes, std::int64_t object);
