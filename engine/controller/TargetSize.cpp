#include "engine/controller/TargetSize.h"

#include "storage/CDiskDevice.h"
#include "storage/IStorageDevice.h"

TargetSizeCheck CheckTargetSize(IStorageDevice* device) {
    TargetSizeCheck check;
    if (!device || device->GetSectorCount() > 0) return check;
    // Only a disk knows the bytes past its last whole sector.
    if (auto* disk = dynamic_cast<CDiskDevice*>(device))
        if (const auto length = disk->GetLengthBytes(); length && *length > 0) check.bytes = *length;
    check.fault = check.bytes > 0 ? TargetSizeFault::kTooSmall : TargetSizeFault::kEmpty;
    return check;
}

const char* TargetSizeFaultText(TargetSizeFault fault) {
    switch (fault) {
        case TargetSizeFault::kEmpty: return "the disk is empty";
        case TargetSizeFault::kTooSmall: return "the disk is too small to hold a file system";
        case TargetSizeFault::kNone: break;
    }
    return "";
}
