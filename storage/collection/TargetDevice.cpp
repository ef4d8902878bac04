#include "storage/collection/TargetDevice.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <filesystem>

#include "platform/os/BlockDeviceCatalogue.h"
#include "platform/os/BlockDeviceSysfs.h"
#include "storage/CDiskDevice.h"
#include "storage/collection/MountTable.h"
#include "storage/collection/PartitionEntry.h"

namespace fs = std::filesystem;

namespace recovery {

namespace {

// Stacked devices (a partition on a mapping over an md array ...) are a few
// levels deep; the limit only stops a malformed tree from looping.
constexpr int kMaxDepth = 8;

void AddFile(const fs::path& file, DeviceIdentity& out) {
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) out.files.emplace(st.st_dev, st.st_ino);
}

void AddDeviceFolder(const fs::path& dir, const platform::BlockDeviceRoots& roots, DeviceIdentity& out,
                     int depth);

void AddNumber(std::uint32_t major, std::uint32_t minor, const platform::BlockDeviceRoots& roots,
               DeviceIdentity& out, int depth) {
    std::error_code ec;
    const fs::path link = roots.sysfs / "dev" / "block" / (std::to_string(major) + ":" + std::to_string(minor));
    const fs::path dir = fs::canonical(link, ec);
    if (ec) {
        // Unknown to sysfs: the number itself is the best we know.
        out.disks.emplace(major, minor);
        return;
    }
    AddDeviceFolder(dir, roots, out, depth);
}

void AddDeviceFolder(const fs::path& dir, const platform::BlockDeviceRoots& roots, DeviceIdentity& out,
                     int depth) {
    if (depth > kMaxDepth) return;
    std::error_code ec;
    // A partition's folder lies inside its disk's folder.
    const fs::path whole = fs::exists(dir / "partition", ec) ? dir.parent_path() : dir;
    if (const auto number = platform::ReadDeviceNumber(whole)) out.disks.emplace(number->major, number->minor);
    if (const auto backing = platform::ReadSysfsText(whole / "loop" / "backing_file"); backing && !backing->empty())
        AddFile(*backing, out);
    const fs::path slaves = whole / "slaves";
    if (fs::is_directory(slaves, ec)) {
        for (const auto& slave : fs::directory_iterator(slaves, ec)) {
            const fs::path slaveDir = fs::canonical(slave.path(), ec);
            if (!ec) AddDeviceFolder(slaveDir, roots, out, depth + 1);
        }
    }
}

}  // namespace

bool DeviceIdentity::Intersects(const DeviceIdentity& other) const {
    for (const auto& d : disks)
        if (other.disks.count(d) != 0) return true;
    for (const auto& f : files)
        if (other.files.count(f) != 0) return true;
    return false;
}

void AddBlockDevice(std::uint32_t major, std::uint32_t minor, const platform::BlockDeviceRoots& roots,
                    DeviceIdentity& out) {
    AddNumber(major, minor, roots, out, 0);
}

DeviceIdentity FolderDevices(const std::string& folder, const platform::BlockDeviceRoots& roots) {
    DeviceIdentity out;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return out;
    const std::uint32_t major = ::major(st.st_dev);
    const std::uint32_t minor = ::minor(st.st_dev);
    if (major != 0) {
        AddBlockDevice(major, minor, roots, out);
        return out;
    }
    // Anonymous numbers (btrfs, overlay, memory and network file systems): the
    // mount's source names the block device, when there is one.
    const MountTable mounts = MountTable::Read(roots.procfs);
    for (const MountPoint& m : mounts.mounts()) {
        if (m.major != major || m.minor != minor || m.source.rfind("/dev/", 0) != 0) continue;
        std::error_code ec;
        fs::path name = fs::path(m.source).filename();
        // /dev/mapper/x and /dev/disk/by-*/x are links to the kernel's name.
        const fs::path real = fs::canonical(m.source, ec);
        if (!ec) name = real.filename();
        const fs::path dir = fs::canonical(roots.sysfs / "class" / "block" / name, ec);
        if (!ec) AddDeviceFolder(dir, roots, out, 0);
    }
    return out;
}

namespace {

void AddEntry(const platform::BlockDeviceEntry* disk, const platform::BlockDeviceRoots& roots, DeviceIdentity& out) {
    if (!disk) return;
    if (disk->isImage) {
        AddFile(disk->devicePath, out);
    } else {
        AddBlockDevice(disk->major, disk->minor, roots, out);
    }
}

void AddDisk(int index, const platform::BlockDeviceRoots& roots, DeviceIdentity& out) {
    const auto disk = platform::FindDisk(index);
    AddEntry(disk ? &*disk : nullptr, roots, out);
}

// The scanned disk by the path it was opened at: its index may lead to
// another disk once the catalogue has changed. A disk no longer listed there
// holds no folder.
void AddScannedDisk(CDiskDevice& scanned, const platform::BlockDeviceRoots& roots, DeviceIdentity& out) {
    const std::string& path = scanned.GetDiskPath();
    if (path.empty()) return AddDisk(scanned.GetDiskNumber(), roots, out);
    const auto disks = platform::ListDisks();
    const auto at = std::find_if(disks.begin(), disks.end(), [&](const auto& d) { return d.devicePath == path; });
    AddEntry(at != disks.end() ? &*at : nullptr, roots, out);
}

}  // namespace

DeviceIdentity ScanDevices(const PartitionEntry& target, const platform::BlockDeviceRoots& roots) {
    DeviceIdentity out;
    for (const PartitionExtent& extent : target.extents)
        if (extent.disk) AddScannedDisk(*extent.disk, roots, out);
    return out;
}

DeviceIdentity DiskDevices(int index, const platform::BlockDeviceRoots& roots) {
    DeviceIdentity out;
    AddDisk(index, roots, out);
    return out;
}

bool IsOnScannedDevice(const std::string& folder, const PartitionEntry& target,
                       const platform::BlockDeviceRoots& roots) {
    const DeviceIdentity scanned = ScanDevices(target, roots);
    if (scanned.Empty()) return false;
    return FolderDevices(folder, roots).Intersects(scanned);
}

}  // namespace recovery
