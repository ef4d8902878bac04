// Our own reader of rich text (RTF): the detection of a rich-text file by its
// first and last bytes, and a reader of the formatting the preview shows
// (bold, italic, underline, colour, font size, \uN and \'hh characters,
// paragraphs and tables). Damaged or hostile input is refused, never trusted:
// groups nest at most kMaxGroupDepth deep, a control word's parameter has at
// most kMaxParamDigits digits and stays inside 32 bits, and \binN must not
// claim more bytes than remain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "browser/preview/RtfDocument.h"

namespace FileSelCtrl {

inline constexpr int kMaxGroupDepth = 64;
inline constexpr int kMaxParamDigits = 10;
inline constexpr int kMaxControlWordLetters = 32;

// The rich-text test on the head and tail of a file: it starts with "{\rt"
// (any case) and its last byte other than CR, LF and NUL is "}"; files of 4
// bytes or fewer never are.
bool LooksLikeRtf(std::span<const std::uint8_t> head, std::span<const std::uint8_t> tail, std::uint64_t length);
// The same on a file: reads its first and last 512 bytes; unreadable -> false.
bool IsRtfFile(const std::string& path);

// Reads a whole rich-text text; nullopt when it breaks one of the limits or
// is not rich text at all.
std::optional<RtfDocument> ReadRtf(std::span<const std::uint8_t> bytes);
// Reads a file of at most maxBytes; nullopt when it cannot be read or refused.
std::optional<RtfDocument> ReadRtfFile(const std::string& path, std::uint64_t maxBytes);

}  // namespace FileSelCtrl
