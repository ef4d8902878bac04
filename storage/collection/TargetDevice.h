// Whether a folder lies on the disk being scanned. Writing recovered files
// there could overwrite the very data that is being recovered, so the target
// checks compare the folder's disks with the scan's. A folder's disk is found
// from its device number (or, for file systems without a block number of
// their own, the mount's source in mountinfo), then through sysfs: the
// partition's parent disk, the member disks of device-mapper and md devices,
// and the backing file of a loop device. Disk images are compared by file.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "platform/os/BlockDeviceRoots.h"

struct PartitionEntry;

namespace recovery {

struct DeviceIdentity {
    std::set<std::pair<std::uint32_t, std::uint32_t>> disks;  // whole disks, major:minor
    std::set<std::pair<std::uint64_t, std::uint64_t>> files;  // image files, st_dev:st_ino

    bool Intersects(const DeviceIdentity& other) const;
    bool Empty() const { return disks.empty() && files.empty(); }
};

// Adds the whole disks behind block device major:minor (the device itself when
// it is a whole disk) and the backing files of loop devices among them.
void AddBlockDevice(std::uint32_t major, std::uint32_t minor, const platform::BlockDeviceRoots& roots,
                    DeviceIdentity& out);

// The disks the folder is stored on; empty when they cannot be told (a
// memory file system, a network share).
DeviceIdentity FolderDevices(const std::string& folder, const platform::BlockDeviceRoots& roots);

// The disks a scan target reads: each extent's disk from the disk catalogue,
// an image file of QUARVELTON_DISK_IMAGES by its file.
DeviceIdentity ScanDevices(const PartitionEntry& target, const platform::BlockDeviceRoots& roots);
// The same for disk `index` of the catalogue.
DeviceIdentity DiskDevices(int index, const platform::BlockDeviceRoots& roots);

// True when the folder shares a disk or an image file with the target.
bool IsOnScannedDevice(const std::string& folder, const PartitionEntry& target,
                       const platform::BlockDeviceRoots& roots);

}  // namespace recovery
