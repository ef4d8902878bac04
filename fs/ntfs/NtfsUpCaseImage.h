// The $UpCase table of the older NTFS formatters: 65,536 little-endian
// upper-case values, one per UTF-16 code unit, 256 to a 512-byte row. Built
// from the case pairs those formatters knew (Latin, Greek, Cyrillic,
// Armenian, circled and full-width letters, Roman numerals); newer formatters
// add later pairs (U+00B5, U+0180, U+01F9, ...) and their tables differ.
#pragma once

#include "fs/ntfs/NtfsLayout.h"

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kNtfsUpCaseImageSize = 131072;
inline constexpr std::size_t kNtfsUpCaseRows = 256;

// The 131,072 bytes, made on first use.
ntfs::Bytes GetNTFSUpCaseImage();
// The 512 bytes of one row (0 to 255).
ntfs::Bytes GetNTFSUpCaseRow(std::size_t row);
