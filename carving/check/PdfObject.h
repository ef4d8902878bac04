// One indirect object of a PDF read where its table places it: "N G obj"
// with the numbers the table gives, its value's text well formed (see
// PdfValue), then "endobj", or after a dictionary "stream" and its end of
// line, where its data starts. Anything else is damage from the object's
// start.
#pragma once

#include <cstdint>

#include "carving/check/CheckedBytes.h"
#include "carving/check/PdfValue.h"

struct PdfObjectText {
    enum class Outcome : std::uint8_t {
        kRead,
        kBroken,     // at `at`
        kLong,       // its text is longer (or deeper) than the check reads: not verified
        kReadFault,  // a read failed or the work bound passed (the fault is kept)
    };
    Outcome outcome = Outcome::kReadFault;
    std::int64_t at = -1;
    PdfValue value;             // its offsets made the file's
    bool stream = false;        // a stream follows the dictionary
    std::int64_t data = -1;     // where the stream's data starts
};

// The object at `at` that the table numbers `object`.
PdfObjectText ReadPdfObject(CheckedBytes& bytes, std::int64_t at, const PdfReference& object);

// The trailer's dictionary from `at` (just past "trailer"), "startxref" after it.
PdfObjectText ReadPdfTrailer(CheckedBytes& bytes, std::int64_t at);
