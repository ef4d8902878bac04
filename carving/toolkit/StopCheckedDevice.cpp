#include "carving/toolkit/StopCheckedDevice.h"

#include "engine/search/ScanContext.h"

int StopCheckedDevice::ReadSectors(void* buffer, std::int64_t firstSector, std::int64_t count) {
    if (!device_ || !context_->GoOn()) return 0;
    return device_->ReadSectors(buffer, firstSector, count);
}

int StopCheckedDevice::ReadSectorsMarked(void* buffer, std::int64_t firstSector, std::int64_t count,
                                         SectorSpans* unread, StepOverUse use) {
    if (unread) unread->clear();
    if (!device_ || !context_->GoOn()) return 0;
    return device_->ReadSectorsMarked(buffer, firstSector, count, unread, use);
}

int StopCheckedDevice::ReadSectorsStrict(void* buffer, std::int64_t firstSector, std::int64_t count) {
    if (!device_ || !context_->GoOn()) return 0;
    return device_->ReadSectorsStrict(buffer, firstSector, count);
}
