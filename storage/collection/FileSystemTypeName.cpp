/*
 * Maps a file-system type code to fixed text, with a default so that every code gets one.
 */
#include "storage/collection/FileSystemTypeName.h"

std::string GetFileSystemTypeName(std::int32_t type) {
    switch (type) {
        case 0: return "FAT12";
        case 1: return "FAT16";
        case 2: return "FAT32";
        case 3: return "NTFS";
        case 4: return "EXT2";
        case 5: return "EXT3";
        default: return "UNKNOWN";
    }
}
