#include "carving/toolkit/BoundedWalkDevice.h"

#include <algorithm>

#include "carving/toolkit/CarveSession.h"

namespace {

std::int64_t SaturatedAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? INT64_MAX : sum;
}

}  // namespace

BoundedWalkDevice::BoundedWalkDevice(IStorageDevice* device, std::int64_t startSector,
                                     std::optional<std::int64_t> nextCandidate, CarveSession& session)
    : device_(device), session_(session) {
    if (!device_) return;
    end_ = device_->GetSectorCount();
    if (nextCandidate && *nextCandidate > startSector) end_ = std::min(end_, *nextCandidate);
    freeEnd_ = SaturatedAdd(std::max<std::int64_t>(startSector, 0), CarveSession::kFreeWalkSectors);
    const std::uint64_t left = session_.WalkBudgetLeft();
    if (left == UINT64_MAX) return;
    const std::uint64_t sectors = left / std::max<std::uint32_t>(GetSectorSize(), 1);
    const std::int64_t budgetEnd =
        SaturatedAdd(freeEnd_, static_cast<std::int64_t>(std::min<std::uint64_t>(sectors, INT64_MAX)));
    if (budgetEnd < end_) {
        end_ = budgetEnd;
        budgetEnds_ = true;
    }
}

bool BoundedWalkDevice::Admit(std::int64_t firstSector, std::int64_t count) {
    if (!device_ || firstSector < 0 || count < 0) return false;
    const std::int64_t last = SaturatedAdd(firstSector, count);
    if (budgetEnds_ && last >= end_) cut_ = true;
    if (last > end_) return false;
    const std::int64_t charged = last - std::max(firstSector, freeEnd_);
    if (charged > 0) session_.ChargeWalk(static_cast<std::uint64_t>(charged) * GetSectorSize());
    return true;
}

int BoundedWalkDevice::ReadSectors(void* buffer, std::int64_t firstSector, std::int64_t count) {
    SectorSpans unread;
    return ReadSectorsMarked(buffer, firstSector, count, &unread);
}

int BoundedWalkDevice::ReadSectorsMarked(void* buffer, std::int64_t firstSector, std::int64_t count,
                                         SectorSpans* unread, StepOverUse use) {
    if (unread) unread->clear();
    if (!Admit(firstSector, count)) return 0;
    SectorSpans met;
    if (!device_->ReadSectorsMarked(buffer, firstSector, count, &met, use)) return 0;
    if (met.empty()) return 1;
    // The walk ends where the disk stops answering, as at the device's end.
    end_ = std::min(end_, met.front().first);
    cut_ = true;
    return 0;
}

int BoundedWalkDevice::ReadSectorsStrict(void* buffer, std::int64_t firstSector, std::int64_t count) {
    return Admit(firstSector, count) ? device_->ReadSectorsStrict(buffer, firstSector, count) : 0;
}
