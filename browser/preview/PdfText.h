// The words of a PDF file held in memory: its page content streams, inflated
// when they are deflated (other filters are left alone), read for the strings
// of the text operators (Tj, TJ, ' and "), with a line break where a text
// object ends or a new line is started. Strings in a font's own byte codes
// (two-byte glyph numbers, say) are not words and are left out. Every size
// is bounded: the streams looked at, what each inflates to and in all, and
// the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace FileSelCtrl {

struct PdfTextLimits {
    std::size_t streamBytes = 16u << 20;    // what one stream may inflate to
    std::size_t inflatedBytes = 64u << 20;  // what all of them may
    std::size_t streams = 100000;
    std::size_t textBytes = 4u << 20;
};

// The words, in UTF-8; empty when none could be read.
std::string ExtractPdfText(std::span<const std::uint8_t> pdf, const PdfTextLimits& limits = {});

}  // namespace FileSelCtrl
