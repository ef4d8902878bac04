// The catalogue of whole disks the program may read: disk index N is the N-th
// entry. It comes from /sys/block, or, when QUARVELTON_DISK_IMAGES is set, is
// exactly the image files that variable names.
#pragma once

#include "platform/os/BlockDeviceRoots.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr const char* kDiskImagesVariable = "QUARVELTON_DISK_IMAGES";

struct BlockDeviceEntry {
    int index = 0;
    std::string name;                  // "sda", "nvme0n1", or the image's file name
    std::filesystem::path devicePath;  // what to open
    std::filesystem::path sysfsDir;    // <sysfs>/block/<name>; empty for images
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t imageSectorSize = 0;  // images: bytes per sector; 0 for system disks
    bool isImage = false;
};

// Whole disks only: sd*, nvme*n*, vd*, mmcblk*, xvd*, hd* and loop devices
// with a backing file; never ram, zram, sr, fd, dm-* or md*.
std::vector<BlockDeviceEntry> ListSystemDisks(const BlockDeviceRoots& roots);

// "a.img:b.img@4096": ':'-separated paths, each optionally with "@" and a
// sector size (a positive multiple of 512; 512 otherwise). Empty items are
// skipped.
std::vector<BlockDeviceEntry> ParseDiskImageList(std::string_view list);

// The images of QUARVELTON_DISK_IMAGES when it is set and not empty, else the
// system's disks under the process's roots.
std::vector<BlockDeviceEntry> ListDisks();
std::optional<BlockDeviceEntry> FindDisk(int index);

// Orders names with their digit runs compared as numbers ("sda2" < "sda10").
bool NaturalNameLess(std::string_view a, std::string_view b);

}  // namespace platform
