// Names and codes of dynamic volumes: the file system an MBR partition type
// stands for, and the volume-kind names the partition list shows.
#pragma once

#include <cstdint>
#include <string>

#include "storage/volumes/FileSystemTypes.h"

// FAT12, FAT16, FAT32, NTFS or EXT2; unknown for any other type.
FileSystemTypeCode FileSystemTypeFromPartitionType(std::uint8_t type);

// "SIMPLE", "MIRROR", "SPANNED", "STRIPPED", "RAID5", else "UNKNOWN".
std::string GetVolumeTypeName(std::int32_t typeCode);
