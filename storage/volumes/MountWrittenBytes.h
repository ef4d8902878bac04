// The bytes a mount of a file system writes into sectors a scan read: a
// desktop that mounts a volume marks its boot sector (the state byte of FAT,
// exFAT's volume flags), the flags of a FAT's entry 1, FAT32's free-cluster
// counts and NTFS's dirty flag, and unmounting puts some back. A disk that
// comes back at its path after a silence is compared with what it read
// before with those bytes set aside. Each file-system library says which
// bytes of a sector it knows as such (FileSystemMakers::mountWritten), from
// the sector's own bytes; storage asks them all.
#pragma once

#include "platform/os/ByteReader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The bits of one byte of a sector that a mount may change.
struct MountWrittenByte {
    std::size_t offset = 0;
    std::uint8_t bits = 0xFF;
};
using MountWrittenBytes = std::vector<MountWrittenByte>;

// Adds to `out` the bytes of `sector` that a mount of the library's file
// system writes when the sector is one of those it writes (nothing else).
using MountWrittenFields = void (*)(platform::Bytes sector, MountWrittenBytes& out);

// The bytes of `sector` that a mount of any file system whose library is
// registered writes, as a mask of the sector's size (0 bits: set aside).
std::vector<std::uint8_t> MountWrittenMask(platform::Bytes sector);

// Whether `before` and `now` (one sector each, of one size) are the same
// but for bytes a mount writes into `before`'s kind of sector.
bool SameButForMountWrites(platform::Bytes before, platform::Bytes now);
