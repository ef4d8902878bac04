// Names and codes of dynamic volumes: the file system an MBR partition type
// stands for, and the volume-kind names the partition list shows.
#pragma once

#include <cstdint>
#include <string>

#include "storage/volumes/FileSystemTypes.h"

// FAT12 0, FAT16 1, FAT32 2, NTFS 3, EXT2 4; 9 for any other type.
FileSystemTypeCode FileSystemTypeFromPartitionType(std::uint8_t type);

// "SIMPLE", "MIRROR", "SPANNED", "STRIPPED", "RAID5", else "UNKNOWN".
std::string GetVolumeTypeName(std::int32_t typeCode);
