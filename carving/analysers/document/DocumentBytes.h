// Byte tests over a loaded view that the document analysers share: a text at
// an offset (as it is or ignoring ASCII case), a sector whose last bytes are
// zero, and a bounded pattern search. Each answers "no" for bytes the view
// does not hold instead of reading past it.
#pragma once

#include <cstdint>
#include <string_view>

#include "carving/analysers/IRawFileAnalyser.h"

namespace document {

// Whether the view holds `bytes` at `offset`.
bool HasBytes(SectorView view, std::uint64_t offset, std::string_view bytes);
// The same with ASCII letters compared ignoring case.
bool HasTextNoCase(SectorView view, std::uint64_t offset, std::string_view text);
// Whether the `count` bytes that end `sectorSize` bytes into the view are all
// zero; false when the view is shorter than a sector.
bool SectorEndsInZeros(SectorView view, std::uint64_t sectorSize, std::uint64_t count);
// Offset of the first `pattern` within the first `length` bytes of the view
// (fewer when the view is shorter), or -1.
std::int64_t FindIn(SectorView view, std::uint64_t length, std::string_view pattern);

}  // namespace document
