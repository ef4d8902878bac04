// One open raw disk (a block device or a disk-image file), read-only: reads at
// byte offsets and the size queries the storage layer builds its disk on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace platform {

struct BlockReadResult {
    std::size_t bytes = 0;  // bytes delivered before the end or an error
    int error = 0;          // errno of the failure, 0 when none
};

// A made-up cylinder/head/sector geometry: the disk's shape is given as
// 255 heads x 63 sectors per track, which is all the storage layer relies on.
struct DiskGeometry {
    std::int64_t cylinders = 0;
    std::uint32_t mediaType = 12;  // fixed medium
    std::uint32_t tracksPerCylinder = 0;
    std::uint32_t sectorsPerTrack = 0;
    std::uint32_t bytesPerSector = 0;
};

class IBlockDevice {
public:
    virtual ~IBlockDevice() = default;
    // Reads `bytes` at byte `offset`, as far as the medium allows.
    virtual BlockReadResult ReadAt(std::uint64_t offset, void* buffer, std::size_t bytes) = 0;
    // Reads as ReadAt, in one request to the system: a read answered short
    // is not asked on from where it ended (a sector there failed, and asked
    // again it fails again, as slowly as a failing drive takes), so `bytes`
    // may be short of what asked with no error. Made by ReadAt unless the
    // device knows better.
    virtual BlockReadResult ReadOnce(std::uint64_t offset, void* buffer, std::size_t bytes) {
        return ReadAt(offset, buffer, bytes);
    }
    // Reads `bytes` at byte `offset` only if the system holds them all in
    // memory, with no request to the medium and no wait on one: `bytes`, or
    // 0 (nothing delivered; read the medium with ReadAt).
    virtual std::size_t ReadCached(std::uint64_t /*offset*/, void* /*buffer*/, std::size_t /*bytes*/) { return 0; }
    // Reads `bytes` at byte `offset` from the medium itself, never from what
    // the system holds in memory: the read that asks whether the drive still
    // answers. This default reads as ReadAt does (a device the system keeps
    // nothing of in memory).
    virtual BlockReadResult ReadFromMedium(std::uint64_t offset, void* buffer, std::size_t bytes) {
        return ReadAt(offset, buffer, bytes);
    }
    virtual std::optional<DiskGeometry> Geometry() = 0;
    virtual std::optional<std::uint64_t> LengthBytes() = 0;
    // SCSI READ CAPACITY(10) through the device: last block + 1, or nullopt
    // when the device does not answer. Targets other than the device's own (0)
    // do not exist here.
    virtual std::optional<std::uint64_t> ReadCapacity10(int target) = 0;
};

// Opens `path` read-only (never for writing) without waiting on it. Only a
// block device or a regular file is a disk; a regular file is a disk image
// with `imageSectorSize`-byte sectors (512 when 0). On failure returns null and
// puts errno in *error: EISDIR for a folder, ENOTBLK for anything else that is
// no disk (a FIFO, socket or character device).
std::unique_ptr<IBlockDevice> OpenBlockDevice(const std::filesystem::path& path, std::uint32_t imageSectorSize,
                                              int* error);

// The geometry made up for a disk of `lengthBytes` bytes of `sectorSize`.
DiskGeometry MadeUpGeometry(std::uint64_t lengthBytes, std::uint32_t sectorSize);

}  // namespace platform
