// The one-line description of a disk shown with its partitions: vendor,
// product and bus name.
#pragma once

#include "storage/DiskDescriptorInfo.h"

#include <string>

class CDiskDevice;

// "vendor  product  bus", or "product  bus" when the vendor text is empty or
// begins with "(" (a placeholder some devices report).
std::string FormatDiskDescription(const DiskDescriptorInfo& descriptor);

// The disk's description from its descriptor (an undescribed disk gives the
// form with empty texts).
std::string DescribeDisk(CDiskDevice& disk);

// The disk's descriptor says it hangs on USB.
bool IsUsbDisk(CDiskDevice& disk);
