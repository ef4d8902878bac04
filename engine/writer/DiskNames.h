// Turns a name read from a scanned volume into one safe path component for
// the recovery target: whatever the volume holds, a recovered file or folder
// never lands outside the folder it is written into.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace writer {

// Longest component most Linux file systems take, in bytes.
inline constexpr std::size_t kMaxComponentBytes = 255;

// The name given to a file or folder whose own name cannot stand as a path
// component: an empty name, "." or "..".
inline constexpr const char* kMadeUpComponent = "_";

// One path component: '/' and NUL become `separatorReplacement`, the result
// is cut to `maxBytes` at a UTF-8 character boundary, and a name that is then
// empty, "." or ".." becomes kMadeUpComponent. Names that are not valid UTF-8
// keep their bytes.
std::string SafeComponent(std::string_view diskName, char separatorReplacement = '_',
                          std::size_t maxBytes = kMaxComponentBytes);

// The name of a recovered root folder: the characters : ? \ / | * > < and the
// double quote become '#', then SafeComponent.
std::string RootFolderComponent(std::string_view rootName);

// Splits a component at its last '.' into stem and extension (the extension
// keeps the dot; a name whose only dot is its first character, or without a
// dot, has no extension).
void SplitExtension(std::string_view component, std::string_view& stem, std::string_view& extension);

// "<stem>_<counter as %03d><extension>", the stem cut at a character boundary
// so that the whole stays within kMaxComponentBytes.
std::string NumberedComponent(std::string_view component, int counter);

}  // namespace writer
