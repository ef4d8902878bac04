// The type a file name's extension promises, from the short names of the file
// type table's rows 1 .. 77 (at most five characters, compared ignoring case):
// how a directory entry's name becomes a type id that a carved file there can
// confirm. Rows 78 and above are not in the map (an .ogg name gives 0).
#pragma once

#include <cstdint>

namespace RawTypeNameMap {

// The 0 .. 4 characters after the last '.' of a name of `count` characters
// (into `out`, no terminating zero); 0 when a pointer is missing, the name
// has two characters or fewer, has no '.', starts with its only '.' or has
// more than four characters after it.
int ExtractFileExtensionW(const char16_t* name, int count, char16_t* out, std::uint8_t* length);
int ExtractFileExtensionA(const char* name, int count, char16_t* out, std::uint8_t* length);

// The type id of an extension (`length` characters), ignoring case; 0 when
// none.
int FindTypeId(const char16_t* text, int length);
// Extension then look-up; 0 when either fails.
int TypeIdFromNameW(const char16_t* name, int count);
int TypeIdFromNameA(const char* name, int count);

}  // namespace RawTypeNameMap
