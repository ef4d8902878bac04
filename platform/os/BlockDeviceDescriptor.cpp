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
    const std::string& name = disk.name;
    // Each kind of disk names its texts differently in sysfs: SCSI-style disks
    // (sd, and USB disks behind them) vendor/model/rev from their inquiry data;
    // NVMe controllers model/firmware_rev/serial; SD and MMC cards name/serial.
    // The vendor file of a virtio disk is a PCI number, not a text, so virtio
    // and Xen disks take only what udev recorded. udev fills every gap.
    std::string vendorFile, productFile, revisionFile, serialFile;
    if (name.rfind("nvme", 0) == 0) {
        productFile = "model", revisionFile = "firmware_rev", serialFile = "serial";
    } else if (name.rfind("mmcblk", 0) == 0) {
        productFile = "name", serialFile = "serial";
    } else if (name.rfind("sd", 0) == 0 || name.rfind("hd", 0) == 0) {
        vendorFile = "vendor", productFile = "model", revisionFile = "rev";
    }
    auto text = [&](const std::string& file, const char* udevKey) {
        return file.empty() ? Prop(props, udevKey) : SysfsOr(device / file, Prop(props, udevKey));
    };
    d.vendor = text(vendorFile, "ID_VENDOR");
    d.product = text(productFile, "ID_MODEL");
    d.revision = text(revisionFile, "ID_REVISION");
    d.serial = text(serialFile, "ID_SERIAL_SHORT");
    return d;
}

}  // namespace platform
