// Found-file names from UTF-16 (as NTFS, exFAT, long FAT names and recycle-bin
// records store them) to the program's 8-bit text, UTF-8.
#pragma once

#include <string>
#include <string_view>

// UTF-16 -> UTF-8; an unpaired surrogate or U+0000 becomes "_". Empty in, empty out.
std::string WideStringToAnsiString(std::u16string_view text);
