/*
 * Collects a disk's partitions by walking the subfolders of its sysfs folder and keeping those
 * that carry a partition number, a start and a size. The result is sorted by number, since
 * directory order is unspecified.
 */
#include "platform/os/BlockDeviceLayout.h"

#include "platform/os/BlockDeviceSysfs.h"

#include <algorithm>
#include <system_error>

namespace platform {

std::vector<BlockPartitionSlice> ListPartitionSlices(const BlockDeviceEntry& disk) {
    std::vector<BlockPartitionSlice> slices;
    if (disk.sysfsDir.empty()) return slices;
    std::error_code ec;
    for (const auto& item : std::filesystem::directory_iterator(disk.sysfsDir, ec)) {
        const std::string name = item.path().filename().string();
        if (name.rfind(disk.name, 0) != 0) continue;  // sda1, nvme0n1p2: named after their disk
        const auto number = ReadSysfsNumber(item.path() / "partition");
        const auto start = ReadSysfsNumber(item.path() / "start");
        const auto size = ReadSysfsNumber(item.path() / "size");
        // All three values are required, so a folder that merely shares the name prefix is
        // dropped. A missing device number is tolerated and leaves major and minor at 0.
        if (!number || !start || !size) continue;
        BlockPartitionSlice s;
        s.number = static_cast<std::uint32_t>(*number);
        s.start512 = *start;
        s.size512 = *size;
        s.name = name;
        if (const auto dev = ReadDeviceNumber(item.path())) {
            s.major = dev->major;
            s.minor = dev->minor;
        }
        slices.push_back(std::move(s));
    }
    std::sort(slices.begin(), slices.end(),
              [](const BlockPartitionSlice& a, const BlockPartitionSlice& b) { return a.number < b.number; });
    return slices;
}

}  // namespace platform
