// The display label of a scan target: "<label> (<place>:<file system>)",
// where the place is the mount path, or "*" for a volume that is not mounted.
#pragma once

#include <cstdint>
#include <string>

struct PartitionEntry;

// 0 "FAT12", 1 "FAT16", 2 "FAT32", 3 "NTFS", 4 "EXT2", 5 "EXT3", 6 "RAW",
// 7 "EXFAT", 9 "UNKONWN" (as the results have always shown it), "" otherwise.
const char* ScanFileSystemName(std::int32_t type);

// At most 259 bytes, cut at a character boundary.
std::string MakeScanLabel(const PartitionEntry& entry);
