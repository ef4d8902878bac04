// Gives the partitions of a disk their mount paths: the partition the system
// knows at the same first sector, looked up by its major:minor number in the
// mount table; a file system on a medium without partition table by the
// disk's own number.
#pragma once

#include "storage/collection/MountTable.h"
#include "storage/partitions/PartitionInfo.h"

#include <cstdint>
#include <optional>

class CDiskDevice;

struct DeviceNumber {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
};

// Partitions the system does not know, and unmounted ones, keep an empty path.
void AssignMountPaths(CDiskDevice& disk, PartitionInfoList& list, const MountTable& mounts,
                      std::optional<DeviceNumber> wholeDisk);

// The whole disk's device number from the system catalogue; nullopt for disk
// images and unknown indexes.
std::optional<DeviceNumber> SystemWholeDiskNumber(int diskIndex);
