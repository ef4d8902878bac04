// Whether a scan target can hold anything to find. A disk without a byte (a
// card reader without its card, an empty image) or with less than one sector
// (an image cut short) is not scanned: the scan says what is wrong instead of
// ending with a code.
#pragma once

#include <cstdint>

class IStorageDevice;

enum class TargetSizeFault { kNone, kEmpty, kTooSmall };

struct TargetSizeCheck {
    TargetSizeFault fault = TargetSizeFault::kNone;
    std::uint64_t bytes = 0;  // the medium's length, when it has a fault
};

// kNone for a target of at least one sector (and for no target: nothing to
// say about it); kTooSmall when a disk answers a length of some bytes but no
// whole sector, kEmpty otherwise.
TargetSizeCheck CheckTargetSize(IStorageDevice* device);

// "the disk is empty", "the disk is too small to hold a file system"; empty
// for kNone.
const char* TargetSizeFaultText(TargetSizeFault fault);
