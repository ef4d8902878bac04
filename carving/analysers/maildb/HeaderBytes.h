// Byte tests of the mail and database analysers' Match: a fixed text or byte
// string at an offset of the first sector, compared only where the view holds
// all of it.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "carving/analysers/IRawFileAnalyser.h"

namespace maildb {

inline bool BytesAt(SectorView sector, std::size_t offset, std::string_view bytes) {
    if (offset > sector.size() || bytes.size() > sector.size() - offset) return false;
    return std::memcmp(sector.data() + offset, bytes.data(), bytes.size()) == 0;
}

}  // namespace maildb
