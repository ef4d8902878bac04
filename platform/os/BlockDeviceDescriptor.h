// What the system knows about a disk: vendor, product, revision and serial
// texts and the bus it hangs on, from sysfs and udev's device database.
#pragma once

#include "platform/os/BlockDeviceCatalogue.h"

#include <optional>
#include <string>

namespace platform {

// Bus numbers as stored in disk records (the STORAGE_BUS_TYPE numbering).
enum BusType : int {
    kBusUnknown = 0,
    kBusScsi = 1,
    kBusAta = 3,
    kBusUsb = 7,
    kBusSata = 11,
    kBusSd = 12,
    kBusVirtual = 14,
    kBusFileBackedVirtual = 15,
    kBusNvme = 17,
};

struct BlockDeviceDescriptor {
    int busType = kBusUnknown;
    // Texts as the device gives them (SCSI inquiry texts keep their padding).
    std::string vendor;
    std::string product;
    std::string revision;
    std::string serial;
};

// Nullopt when the disk has no sysfs folder that can be read (images have no
// folder: they are described by their file name).
std::optional<BlockDeviceDescriptor> DescribeBlockDevice(const BlockDeviceEntry& disk, const BlockDeviceRoots& roots);

}  // namespace platform
