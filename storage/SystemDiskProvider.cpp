/*
 * Answers disk questions from the platform's disk catalogue. Calls that take an index look the
 * disk up afresh each time and hold no state between them, so an index may lead to another disk
 * later. The calls that take a path search the listed disks by device path and ignore the index.
 */
#include "storage/IDiskProvider.h"

#include "platform/os/BlockDeviceCatalogue.h"

#include <cerrno>

namespace {

class SystemDisks : public IDiskProvider {
public:
    std::unique_ptr<platform::IBlockDevice> OpenDisk(int index, int* error) override {
        const auto disk = platform::FindDisk(index);
        if (!disk) {
            // Set here because no open is attempted that could report an error.
            if (error) *error = ENOENT;
            return nullptr;
        }
        return platform::OpenBlockDevice(disk->devicePath, disk->imageSectorSize, error);
    }

    std::optional<platform::BlockDeviceDescriptor> DescribeDisk(int index) override {
        const auto disk = platform::FindDisk(index);
        if (!disk) return std::nullopt;
        return platform::DescribeBlockDevice(*disk, platform::GetBlockDeviceRoots());
    }

    std::optional<std::vector<platform::BlockPartitionSlice>> DiskLayout(int index) override {
        const auto disk = platform::FindDisk(index);
        if (!disk) return std::nullopt;
        return platform::ListPartitionSlices(*disk);
    }

    std::unique_ptr<platform::IBlockDevice> OpenDiskAt(int index, const std::string& path, int* error) override {
        // An image's sector size is the catalogue's; a system disk says its own.
        std::uint32_t imageSectorSize = 0;
        // A path no longer listed leaves the size at 0, and the open is still tried, so its
        // outcome decides.
        for (const auto& disk : platform::ListDisks())
            if (disk.devicePath == path) imageSectorSize = disk.imageSectorSize;
        (void)index;
        return platform::OpenBlockDevice(path, imageSectorSize, error);
    }

    std::optional<platform::BlockDeviceDescriptor> DescribeDiskAt(int index, const std::string& path) override {
        (void)index;
        // Unlike opening, describing needs the catalogue entry itself, so an unlisted path gives
        // nullopt.
        for (const auto& disk : platform::ListDisks())
            if (disk.devicePath == path) return platform::DescribeBlockDevice(disk, platform::GetBlockDeviceRoots());
        return std::nullopt;
    }

    std::string DiskPath(int index) override {
        const auto disk = platform::FindDisk(index);
        return disk ? disk->devicePath.string() : std::string{};
    }
};

}  // namespace

IDiskProvider& SystemDiskProvider() {
    // Built on the first call, which C++ makes thread-safe, and shared by all callers.
    static SystemDisks disks;
    return disks;
}
