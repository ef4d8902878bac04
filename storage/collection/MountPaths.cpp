/*
 * Joins a disk's partition list, the slices the system reports and the mount table: the first
 * sector links the first two, the device number the last.
 */
#include "storage/collection/MountPaths.h"

#include "platform/os/BlockDeviceCatalogue.h"
#include "storage/CDiskDevice.h"

#include <vector>

void AssignMountPaths(CDiskDevice& disk, PartitionInfoList& list, const MountTable& mounts,
                      std::optional<DeviceNumber> wholeDisk) {
    if (!disk.IsOpen()) return;
    std::vector<platform::BlockPartitionSlice> slices;
    disk.GetDriveLayout(&slices);
    const std::uint64_t sectorSize = disk.GetSectorSize();
    // Guards the division below.
    if (sectorSize == 0) return;
    for (auto& partition : list) {
        std::optional<DeviceNumber> number;
        // The system counts partition starts in 512-byte units.
        for (const auto& slice : slices) {
            // Converts the start to the disk's own sectors: a start512 of 2048 on a disk with
            // 4096-byte sectors gives 2048 * 512 / 4096 = 256.
            if (slice.start512 * 512 / sectorSize == static_cast<std::uint64_t>(partition.firstSector)) {
                number = DeviceNumber{slice.major, slice.minor};
                break;
            }
        }
        // A matching slice takes precedence; the whole disk's number serves only a partition at
        // sector 0.
        if (!number && partition.firstSector == 0) number = wholeDisk;
        if (number) partition.mountPath = mounts.FindMountPath(number->major, number->minor);
    }
}

std::optional<DeviceNumber> SystemWholeDiskNumber(int diskIndex) {
    const auto entry = platform::FindDisk(diskIndex);
    if (!entry || entry->isImage || (entry->major == 0 && entry->minor == 0)) return std::nullopt;
    return DeviceNumber{entry->major, entry->minor};
}
