// One PDF value read from its text: a dictionary's, an array's and a
// string's tokens well formed, keys names, "N G R" references, nested to a
// bounded depth. What the checks need of an outermost dictionary is kept:
// its /Length and /Filter, the trailer's links, and the page tree's; and
// every object the value refers to, at any depth.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "carving/check/PdfTokens.h"

struct PdfReference {
    std::uint64_t number = 0;
    std::uint64_t generation = 0;
};

// How a stream's data is coded, as its dictionary's /Filter says: one
// FlateDecode or DCTDecode filter told apart; none is raw; several, or any
// other, another coding.
enum class PdfCoding : std::uint8_t { kRaw, kFlate, kDct, kOther };

// A dictionary's /Type, as far as the page tree needs it.
enum class PdfType : std::uint8_t { kNone, kCatalog, kPages, kPage, kOther };

struct PdfValue {
    enum class Outcome : std::uint8_t {
        kRead,
        kBad,   // a token no value is made of
        kMore,  // the text ends inside the value
        kDeep,  // nested deeper than any real file: not read
    };
    Outcome outcome = Outcome::kMore;
    std::size_t stop = 0;  // kRead: past the value
    bool dictionary = false;
    bool array = false;
    std::optional<std::uint64_t> integer;  // a value that is one unsigned integer
    // Of an outermost dictionary:
    std::optional<std::uint64_t> length;
    std::optional<PdfReference> lengthObject;
    std::size_t lengthAt = 0;  // where /Length's value starts (the dictionary's start without one)
    PdfCoding coding = PdfCoding::kRaw;
    PdfType type = PdfType::kNone;
    bool encrypted = false;  // /Encrypt
    std::optional<std::uint64_t> size;  // a trailer's /Size
    std::optional<std::uint64_t> prev;
    std::optional<std::uint64_t> crossReferenceStream;  // /XRefStm
    std::optional<PdfReference> root;                   // a trailer's /Root
    std::optional<PdfReference> pages;                  // a catalogue's /Pages
    bool hasKids = false;                               // a page tree node's /Kids
    std::vector<PdfReference> kids;                     // the objects /Kids refers to
    std::vector<PdfReference> contents;                 // the objects /Contents refers to
    bool strayItems = false;                            // either holds more than references
    std::vector<PdfReference> references;               // every "N G R" in the value, in order
};

// The value whose first token the lexer reads next; the lexer is left past it.
PdfValue ReadPdfValue(PdfLexer& lexer);
