// The mounted file systems of this process's mount namespace, from
// <procfs>/self/mountinfo: how a partition's mount path is found from the
// major:minor number of its block device.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct MountPoint {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::string root;  // the folder of the file system mounted there ("/" for all of it)
    std::string path;  // the mount point, with the kernel's octal escapes undone
    // After the " - " separator: file-system type, mount source ("/dev/sda1",
    // "tmpfs" ...) and the per-mount options ("rw,relatime"); empty when absent.
    std::string fsType;
    std::string source;
    std::string options;
};

class MountTable {
public:
    MountTable() = default;
    explicit MountTable(std::vector<MountPoint> mounts) : m_mounts(std::move(mounts)) {}

    // Reads <procfsRoot>/self/mountinfo; an unreadable file gives an empty table.
    static MountTable Read(const std::filesystem::path& procfsRoot);
    // Lines that do not have the mountinfo form are skipped.
    static MountTable Parse(std::string_view text);

    // Where the device major:minor is mounted as a whole: the last such mount
    // (a later mount covers an earlier one); a mount of only a folder of it
    // when there is no other; empty when it is not mounted.
    std::string FindMountPath(std::uint32_t major, std::uint32_t minor) const;

    const std::vector<MountPoint>& mounts() const { return m_mounts; }

private:
    std::vector<MountPoint> m_mounts;
};
