// The variable-length integers of EBML (Matroska and its kin): the number of
// leading zero bits of the first byte gives the length (1 to 8 bytes), the
// rest of the bits, high first, the value.
#pragma once

#include <cstdint>
#include <optional>

#include "carving/analysers/IRawFileAnalyser.h"

struct EbmlVint {
    std::uint32_t length = 0;  // bytes the integer takes
    std::uint64_t value = 0;   // without the length marker
    // All value bits set: a size the writer left unknown.
    bool unknown = false;
};

// The integer at `offset`; nullopt when its first byte is 0 or it does not
// lie wholly inside the view.
std::optional<EbmlVint> ReadEbmlVint(SectorView bytes, std::size_t offset);
