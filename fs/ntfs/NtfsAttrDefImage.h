// The standard contents of $AttrDef (NTFS 3.1): fifteen 160-byte attribute
// definitions followed by zero bytes, five 512-byte sectors in all.
#pragma once

#include "fs/ntfs/NtfsLayout.h"

#include <cstddef>

inline constexpr std::size_t kNtfsAttrDefImageSize = 2560;
inline constexpr std::size_t kNtfsAttrDefEntrySize = 160;

// The 2,560 bytes, made on first use.
ntfs::Bytes GetNTFSAttrDefImage();
