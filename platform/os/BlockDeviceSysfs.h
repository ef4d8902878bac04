// Small readers for the text files of sysfs and udev's device database.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace platform {

// The file's first line without its line end; nullopt when it cannot be read.
std::optional<std::string> ReadSysfsText(const std::filesystem::path& file);
std::optional<std::uint64_t> ReadSysfsNumber(const std::filesystem::path& file);

struct DeviceNumber {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
};
// The "MAJ:MIN" of a sysfs device folder's `dev` file.
std::optional<DeviceNumber> ReadDeviceNumber(const std::filesystem::path& sysfsDir);

// The E:KEY=VALUE properties udev recorded for block device MAJ:MIN
// (<udev root>/data/bMAJ:MIN); empty when there is no record.
std::map<std::string, std::string> ReadUdevProperties(const std::filesystem::path& udevRoot, DeviceNumber dev);

}  // namespace platform
