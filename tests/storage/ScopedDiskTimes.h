// The times of disks made while one of these lives (a test shortens them, or
// lengthens them past what it holds a read for): the pauses after which a
// disk that does not answer is asked again, and the read deadline. Each puts
// the program's own back as it goes.
#pragma once

#include "storage/CDiskDevice.h"

#include <chrono>

namespace storage_test {

class ScopedAskAgainPauses {
public:
    explicit ScopedAskAgainPauses(CDiskDevice::Pauses pauses) {
        CDiskDevice::SetAskAgainPausesForNewDisks(std::move(pauses));
    }
    ~ScopedAskAgainPauses() { CDiskDevice::SetAskAgainPausesForNewDisks(CDiskDevice::DefaultAskAgainPauses()); }
    ScopedAskAgainPauses(const ScopedAskAgainPauses&) = delete;
    ScopedAskAgainPauses& operator=(const ScopedAskAgainPauses&) = delete;
};

class ScopedSlowRead {
public:
    explicit ScopedSlowRead(std::chrono::milliseconds deadline) {
        CDiskDevice::SetSlowReadForNewDisks(deadline);
    }
    ~ScopedSlowRead() { CDiskDevice::SetSlowReadForNewDisks(CDiskDevice::DefaultSlowRead()); }
    ScopedSlowRead(const ScopedSlowRead&) = delete;
    ScopedSlowRead& operator=(const ScopedSlowRead&) = delete;
};

}  // namespace storage_test
