// 8.3 names are stored in the OEM code page of the system that wrote them;
// code page 437 is the one FAT volumes use by default. Converts such bytes to
// the program's UTF-8 text.
#pragma once

#include <string>
#include <string_view>

// Bytes below 0x80 stay as they are; each byte from 0x80 becomes the UTF-8
// form of its code page 437 character, so the result is always valid UTF-8.
std::string Cp437ToUtf8(std::string_view bytes);
