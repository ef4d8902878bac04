// The bytes a mount of a FAT or exFAT volume writes (see
// storage/volumes/MountWrittenBytes.h), by the sector's own bytes:
// - a FAT12/16 boot sector's state byte (37) and a FAT32 one's (65), where a
//   mount marks the volume in use;
// - the clean shut-down and no-error bits of entry 1 in the first sector of
//   a FAT16 or FAT32 copy;
// - a FAT32 FSInfo sector's free-cluster count and next free cluster;
// - an exFAT boot sector's dirty and media-failure flags and its percent
//   in use (both left out of the boot region's checksum for that reason).
#pragma once

#include "storage/volumes/MountWrittenBytes.h"

void FatMountWrittenBytes(platform::Bytes sector, MountWrittenBytes& out);
void ExFatMountWrittenBytes(platform::Bytes sector, MountWrittenBytes& out);
