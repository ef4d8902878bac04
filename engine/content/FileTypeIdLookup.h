// The file type a name's extension promises, as the signature carving's type
// table knows it. The carving library registers its lookups; until it does,
// every name answers 0 (no known type).
#pragma once

#include <cstdint>

// Type id (low 16 bits) of a name, 0 when its extension names no known type.
using FileTypeIdFromNameW = int (*)(const char16_t* name, int length);
using FileTypeIdFromNameA = int (*)(const char* name, int length);

void SetFileTypeIdLookup(FileTypeIdFromNameW wide, FileTypeIdFromNameA narrow);

int LookUpFileTypeIdW(const char16_t* name, int length);
int LookUpFileTypeIdA(const char* name, int length);
