// The texts of ID3 tags in the program's 8-bit text: ID3v2 text frames by
// their encoding byte, and the fixed fields of an ID3v1 tag.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The longest text a tag field gives (a 260-byte buffer with its zero).
inline constexpr std::size_t kId3TextBytes = 259;

// Decodes the data of a text frame (its encoding byte first) into `text`:
// ISO-8859-1 and UTF-8 replace it; UTF-16 with a little-endian mark
// replaces it (with an empty text when the result would be too long); a
// big-endian mark, UTF-16 without a mark or an unknown encoding leaves it
// as it was. An invalid UTF-8 sequence empties it.
void DecodeId3Text(std::span<const std::uint8_t> data, std::string& text);

// The classic decoder of 1- to 6-byte UTF-8 sequences into at most
// `capacity` UTF-16 units: nothing when a byte cannot lead a sequence or a
// trailing byte is wrong; a cut sequence or a full buffer ends it early.
std::optional<std::u16string> Utf8ToUtf16(std::span<const std::uint8_t> bytes, std::size_t capacity);

// An ISO-8859-1 field of an ID3v1 tag up to its first zero byte.
std::string Latin1Field(std::span<const std::uint8_t> bytes);
