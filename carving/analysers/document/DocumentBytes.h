// Byte tests over a loaded view that the document analysers share: a text at
// an offset, as it is or ignoring ASCII case. Each answers "no" for bytes the
// view does not hold instead of reading past it.
#pragma once

#include <cstdint>
#include <string_view>

#include "carving/analysers/IRawFileAnalyser.h"

namespace document {

// Whether the view holds `bytes` at `offset`.
bool HasBytes(SectorView view, std::uint64_t offset, std::string_view bytes);
// The same with ASCII letters compared ignoring case.
bool HasTextNoCase(SectorView view, std::uint64_t offset, std::string_view text);

}  // namespace document
