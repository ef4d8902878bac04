// The short name of a file-system type code, for the program's texts.
#pragma once

#include <cstdint>
#include <string>

// 0 "FAT12", 1 "FAT16", 2 "FAT32", 3 "NTFS", 4 "EXT2", 5 "EXT3", any other
// code "UNKNOWN".
std::string GetFileSystemTypeName(std::int32_t type);
