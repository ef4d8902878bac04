// The version resource of an executable: product version and legal notice,
// stored per translation in a block that the program carries in its binary.
#pragma once

#include <string>

// Reads the first translation that has a legal notice (else the last one) of
// the file's version resource. 0 on success, -1 for a missing path, -2 when
// the file cannot be read or has no version resource (both texts then empty).
int ReadVersionInfo(const char* path, std::string* productVersion, std::string* legalNotice);

// The version the program was built as (from the build system).
const char* ProgramVersion();

// The version resource's layout, for tools and tests that build one: the
// marker, then zero-terminated texts: "Translation", its code, then key and
// value pairs; another "Translation" starts the next; an empty text ends it.
std::string VersionResourceMarker();
