#include "platform/os/BlockDeviceDescriptor.h"

#include "platform/os/BlockDeviceSysfs.h"

#include <map>
#include <system_error>

namespace platform {
namespace {

using Props = std::map<std::string, std::string>;

std::string Prop(const Props& props, const char* key) {
    const auto it = props.find(key);
    return it == props.end() ? std::string{} : it->second;
}

std::string SysfsOr(const std::filesystem::path& file, const std::string& fallback) {
    const auto text = ReadSysfsText(file);
    return text && !text->empty() ? *text : fallback;
}

int BusOf(const BlockDeviceEntry& disk, const Props& props) {
    const std::string& name = disk.name;
    const std::string bus = Prop(props, "ID_BUS");
    // The device's place in the device tree tells a USB disk even when udev
    // has no record of it.
    std::error_code ec;
    const std::string devicePath = std::filesystem::canonical(disk.sysfsDir / "device", ec).string();
    if (bus == "usb" || devicePath.find("/usb") != std::string::npos) return kBusUsb;
    if (name.rfind("nvme", 0) == 0) return kBusNvme;
    if (name.rfind("mmcblk", 0) == 0) return kBusSd;
    if (name.rfind("loop", 0) == 0) return kBusFileBackedVirtual;
    if (name.rfind("vd", 0) == 0 || name.rfind("xvd", 0) == 0) return kBusVirtual;
    if (bus == "ata") return Prop(props, "ID_ATA_SATA") == "1" ? kBusSata : kBusAta;
    if (name.rfind("hd", 0) == 0) return kBusAta;
    if (devicePath.find("/ata") != std::string::npos) return kBusSata;
    return kBusScsi;
}

}  // namespace

std::optional<BlockDeviceDescriptor> DescribeBlockDevice(const BlockDeviceEntry& disk, const BlockDeviceRoots& roots) {
    BlockDeviceDescriptor d;
    if (disk.isImage) {
        d.busType = kBusFileBackedVirtual;
        d.product = disk.name;
        return d;
    }
    std::error_code ec;
    if (disk.sysfsDir.empty() || !std::filesystem::is_directory(disk.sysfsDir, ec)) return std::nullopt;
    const Props props = ReadUdevProperties(roots.udev, DeviceNumber{disk.major, disk.minor});
    d.busType = BusOf(disk, props);

    if (d.busType == kBusFileBackedVirtual) {
        // A loop device is named after the file behind it.
        const auto backing = ReadSysfsText(disk.sysfsDir / "loop" / "backing_file");
        if (backing) d.product = std::filesystem::path(*backing).filename().string();
        return d;
    }
    const auto device = disk.sysfsDir / "device";
    // SCSI-style disks (sd, and USB disks behind them) name their files
    // vendor/model/rev; NVMe controllers model/firmware_rev/serial; SD and MMC
    // cards name/serial. udev fills what sysfs does not have.
    d.vendor = SysfsOr(device / "vendor", Prop(props, "ID_VENDOR"));
    d.product = SysfsOr(device / "model", SysfsOr(device / "name", Prop(props, "ID_MODEL")));
    d.revision = SysfsOr(device / "rev", SysfsOr(device / "firmware_rev", Prop(props, "ID_REVISION")));
    d.serial = SysfsOr(device / "serial", Prop(props, "ID_SERIAL_SHORT"));
    return d;
}

}  // namespace platform
