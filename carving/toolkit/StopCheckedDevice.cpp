/*
 * Puts one gate, Admits, before the three kinds of read: a refused read answers 0 without reaching
 * the wrapped device, an admitted one is passed on unchanged.
 */
#include "carving/toolkit/StopCheckedDevice.h"

#include "engine/search/ScanContext.h"

bool StopCheckedDevice::Admits(std::int64_t firstSector, std::int64_t count) const {
    if (!device_) return false;
    if (context_->GoOn()) return true;
    std::int64_t end = 0;
    if (firstSector < 0 || count < 0 || __builtin_add_overflow(firstSector, count, &end)) return false;
    // Brought to this device's sectors, rounding down: with scale 8 and scannedEnd 8007 the bound
    // is 1000, so a read ending at 1000 goes on and one ending at 1001 fails.
    return end <= context_->scannedEnd / scale_;
}

int StopCheckedDevice::ReadSectors(void* buffer, std::int64_t firstSector, std::int64_t count) {
    if (!Admits(firstSector, count)) return 0;
    return device_->ReadSectors(buffer, firstSector, count);
}

int StopCheckedDevice::ReadSectorsMarked(void* buffer, std::int64_t firstSector, std::int64_t count,
                                         SectorSpans* unread, StepOverUse use) {
    // Cleared before the gate, so a refused read leaves no earlier spans.
    if (unread) unread->clear();
    if (!Admits(firstSector, count)) return 0;
    return device_->ReadSectorsMarked(buffer, firstSector, count, unread, use);
}

int StopCheckedDevice::ReadSectorsStrict(void* buffer, std::int64_t firstSector, std::int64_t count) {
    if (!Admits(firstSector, count)) return 0;
    return device_->ReadSectorsStrict(buffer, firstSector, count);
}
