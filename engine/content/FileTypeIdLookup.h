// The file type a name's extension promises, as the signature carving's type
// table knows it. The carving hands its look-ups to each scan's context
// (CarvingServices); without them every name answers 0 (no known type).
#pragma once

#include <cstdint>

using FileTypeIdFromNameW = int (*)(const char16_t* name, int length);
using FileTypeIdFromNameA = int (*)(const char* name, int length);

struct FileTypeIdLookup {
    FileTypeIdFromNameW wide = nullptr;
    FileTypeIdFromNameA narrow = nullptr;

    // Type id (low 16 bits) of a name, 0 when its extension names no known
    // type or there is no look-up.
    int FromName(const char16_t* name, int length) const;
    int FromName(const char* name, int length) const;
};
