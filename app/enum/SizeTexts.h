// Size and free-space texts of the location page: "12.34 GB free of 56.78 GB"
// for mounted volumes, "56.78 GB" for the others, with the share in use.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "storage/collection/PartitionEntry.h"

struct VolumeSpace {
    std::uint64_t totalBytes = 0;
    std::uint64_t freeBytes = 0;  // available to this user
    // How many more files and folders it can hold (its free inodes available
    // to this user); nothing when the file system does not count them.
    std::optional<std::uint64_t> freeFiles;
};

// Space of the file system mounted at a path; nullopt when it cannot be asked.
using VolumeSpaceQuery = std::function<std::optional<VolumeSpace>(const std::string& path)>;
// statvfs of the path itself.
std::optional<VolumeSpace> QueryVolumeSpace(const std::string& path);

struct SizeUnit {
    const char* name;  // "GB" or "MB"
    double divisor;
};
// GB above 1073741824 bytes, MB up to it.
SizeUnit ChooseSizeUnit(std::uint64_t totalBytes);

// "<free> <unit> <FreeOf> <total> <unit>", the figures in the language's locale.
std::string FormatFreeOfText(std::uint64_t freeBytes, std::uint64_t totalBytes);
// "<total> <unit>", the figure in the language's locale.
std::string FormatSizeText(std::uint64_t totalBytes);

// The free-space text of the volume mounted at `mountPath` and the share in
// use: 0, or -1 when the volume cannot be asked or holds 100 bytes or less.
int FormatDriveFreeSpace(const std::string& mountPath, std::string* text, float* usedPercent,
                         const VolumeSpaceQuery& query = QueryVolumeSpace);
// 0 with the free bytes of the volume mounted there; -1 as above.
int GetDriveFreeBytes(const std::string& mountPath, std::uint64_t* freeBytes,
                      const VolumeSpaceQuery& query = QueryVolumeSpace);

// One mounted volume's place on a disk, as FormatPartitionFreeSpace looks it up.
struct VolumeExtentInfo {
    int diskNumber = -1;
    std::int64_t firstSector = 0;  // on that disk, in the disk's sectors
    std::uint64_t totalBytes = 0;
    std::uint64_t freeBytes = 0;
    friend bool operator==(const VolumeExtentInfo&, const VolumeExtentInfo&) = default;
};
using VolumeLookup = std::function<std::optional<VolumeExtentInfo>(int diskNumber, std::int64_t firstSector)>;

// The size text of a row: walks its extents (at most 32, up to the first
// without disk or with sector and count both 0); the first extent that starts
// a mounted volume gives "free of" with that volume's figures and the share in
// use; otherwise the extents' sizes are added up and shown alone (the share is
// then not written). Returns 0.
int FormatPartitionFreeSpace(const std::vector<PartitionExtent>& extents, const VolumeLookup& lookup,
                             std::string* text, float* usedPercent);
