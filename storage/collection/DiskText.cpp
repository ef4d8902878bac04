/*
 * Builds a disk's one-line text from its descriptor and checks the descriptor's bus type; each
 * call queries the device again, as nothing is cached here.
 */
#include "storage/collection/DiskText.h"

#include "platform/os/BlockDeviceDescriptor.h"
#include "storage/CDiskDevice.h"

#include <cstring>
#include <string_view>

namespace {

std::string_view Text(const char (&field)[DiskDescriptorInfo::kTextSize]) {
    // The length is bounded by the array, so a text that fills the field without a terminating
    // zero is still read within it.
    return std::string_view(field, ::strnlen(field, DiskDescriptorInfo::kTextSize));
}

}  // namespace

std::string FormatDiskDescription(const DiskDescriptorInfo& d) {
    const std::string_view vendor = Text(d.vendor);
    std::string out;
    if (!vendor.empty() && vendor.front() != '(') {
        out += vendor;
        out += "  ";
    }
    out += Text(d.product);
    out += "  ";
    out += Text(d.busName);
    return out;
}

std::string DescribeDisk(CDiskDevice& disk) {
    DiskDescriptorInfo descriptor;
    disk.QueryDeviceDescriptor(&descriptor);
    return FormatDiskDescription(descriptor);
}

bool IsUsbDisk(CDiskDevice& disk) {
    DiskDescriptorInfo descriptor;
    // A disk whose descriptor query fails counts as not USB.
    return disk.QueryDeviceDescriptor(&descriptor) && descriptor.busType == platform::kBusUsb;
}
