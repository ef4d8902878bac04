// The office application of a compound document, told from the names of its
// first four directory entries (the root and entries 1 to 3) and the class id
// of the root entry.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "carving/analysers/IRawFileAnalyser.h"

namespace document {

struct CompoundSubType {
    int typeId = 41;           // the generic compound document when no row applies
    bool visioExtra = false;   // Visio drawings carry 1024 bytes beyond their FAT
};

// One 512-byte directory sector: the four entries' names (UTF-16, up to the
// first zero or 32 characters) and the root's class id.
struct CompoundDirectory {
    std::array<std::u16string, 4> names;
    std::array<std::uint8_t, 16> rootClassId{};
};

CompoundDirectory ReadCompoundDirectory(SectorView sector);
// Every row that applies overwrites the type, so the last one wins.
CompoundSubType ChooseCompoundSubType(const CompoundDirectory& directory);

}  // namespace document
