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

class ScopedReadDeadline {
public:
    explicit ScopedReadDeadline(std::chrono::milliseconds deadline) {
        CDiskDevice::SetReadDeadlineForNewDisks(deadline);
    }
    ~ScopedReadDeadline() { CDiskDevice::SetReadDeadlineForNewDisks(CDiskDevice::DefaultReadDeadline()); }
    ScopedReadDeadline(const ScopedReadDeadline&) = delete;
    ScopedReadDeadline& operator=(const ScopedReadDeadline&) = delete;
};

}  // namespace storage_test
