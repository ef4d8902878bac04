// Conversions between UTF-16 (names on disk, language files) and UTF-8, the
// program's 8-bit text, plus cutting UTF-8 text to a byte limit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// UTF-16 -> UTF-8. An unpaired surrogate or U+0000 becomes "_", so a found
// file's name never carries a NUL or an invalid sequence.
std::string Utf16ToUtf8(std::u16string_view text);

// UTF-8 -> UTF-16. A byte sequence that is not valid UTF-8 (stray continuation
// byte, overlong form, encoded surrogate, value above U+10FFFF, cut sequence)
// becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

// The longest prefix of at most maxBytes bytes that does not end inside a
// UTF-8 character.
std::string_view CutUtf8View(std::string_view text, std::size_t maxBytes);
std::string CutUtf8(std::string_view text, std::size_t maxBytes);

// Little-endian UTF-16 bytes (as stored in files and on disk) -> UTF-16 text.
// An odd last byte is dropped.
std::u16string Utf16LeBytesToText(const void* bytes, std::size_t byteCount);

}  // namespace platform
