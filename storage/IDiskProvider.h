// Where a disk index leads: the system's disk catalogue (or the images of
// QUARVELTON_DISK_IMAGES), or a stand-in a test gives to a disk device.
#pragma once

#include "platform/os/BlockDevice.h"
#include "platform/os/BlockDeviceDescriptor.h"
#include "platform/os/BlockDeviceLayout.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class IDiskProvider {
public:
    virtual ~IDiskProvider() = default;
    // Opens disk `index` read-only; null with errno in *error when it cannot.
    virtual std::unique_ptr<platform::IBlockDevice> OpenDisk(int index, int* error) = 0;
    virtual std::optional<platform::BlockDeviceDescriptor> DescribeDisk(int index) = 0;
    // The kernel's partitions of the disk; nullopt when the disk is unknown.
    virtual std::optional<std::vector<platform::BlockPartitionSlice>> DiskLayout(int index) = 0;
    // What the system calls the disk ("/dev/sdb", an image's path): unlike the
    // index, it stays with the disk while other disks come and go. Empty when
    // the provider cannot say.
    virtual std::string DiskPath(int /*index*/) { return {}; }
    // Opens the disk the system calls `path` (what DiskPath said of disk
    // `index`), read-only: a disk that went away and came back is found
    // there whatever its index is now. Without paths, disk `index`.
    virtual std::unique_ptr<platform::IBlockDevice> OpenDiskAt(int index, const std::string& /*path*/, int* error) {
        return OpenDisk(index, error);
    }
    // What the system says of the disk it calls `path` now (see OpenDiskAt).
    virtual std::optional<platform::BlockDeviceDescriptor> DescribeDiskAt(int index, const std::string& /*path*/) {
        return DescribeDisk(index);
    }
};

// The catalogue of platform/os/BlockDeviceCatalogue.h under the process's roots.
IDiskProvider& SystemDiskProvider();
