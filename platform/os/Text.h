// Conversions between UTF-16 (names on disk, language files) and UTF-8, the
// program's 8-bit text, also in the counted-buffer form the windows' code
// uses; cutting UTF-8 text to a byte limit; lowering ASCII letters.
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

// Zero-terminated text between UTF-8 and UTF-16 in counted buffers. `count`
// holds on input the capacity of `out` (characters for AnsiToWide, bytes for
// WideToAnsi); with a null `out` only the needed size is computed. Returns,
// and stores back into `count`, the size produced including the terminator;
// 0 on failure (null text or count, or too small a buffer).
int AnsiToWide(const char* text, char16_t* out, int* count);
int WideToAnsi(const char16_t* text, char* out, int* count);

// "A".."Z" in lower case; every other byte stays.
char LowerAsciiLetter(char c);

// Turns "A".."Z" into lower case in place; every other byte stays. Returns 0.
int LowerCaseAscii(char* text);

}  // namespace platform
