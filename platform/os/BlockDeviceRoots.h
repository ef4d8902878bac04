// Where the system's device information lives. Tests point these at fake
// trees; the program uses the real ones.
#pragma once

#include <filesystem>

namespace platform {

struct BlockDeviceRoots {
    std::filesystem::path sysfs = "/sys";
    std::filesystem::path procfs = "/proc";
    std::filesystem::path udev = "/run/udev";
    std::filesystem::path dev = "/dev";
};

// The roots in use by the process (the real ones unless a test set others).
BlockDeviceRoots GetBlockDeviceRoots();
void SetBlockDeviceRootsForTests(const BlockDeviceRoots& roots);

}  // namespace platform
