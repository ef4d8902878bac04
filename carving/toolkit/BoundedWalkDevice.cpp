#include "carving/toolkit/BoundedWalkDevice.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "carving/toolkit/CarveSession.h"

static_assert(BoundedWalkDevice::kFreeWindowSectors == CarveSession::kFreeWalkSectors);

namespace {

// Sectors read at a time while looking for an unreadable area's end.
constexpr std::int64_t kProbeSectors = 128;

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
    freeStart_ = std::max<std::int64_t>(startSector, 0);
    freeEnd_ = SaturatedAdd(freeStart_, CarveSession::kFreeWalkSectors);
    freeRereads_ = kFreeRereadWindows * CarveSession::kFreeWalkSectors;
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
    if (budgetEnds_ && !damageEnd_ && last >= end_) budgetCut_ = true;
    if (last > end_) return false;
    std::int64_t charged = std::max<std::int64_t>(last - std::max(firstSector, freeEnd_), 0);
    // The first window is free for its first read and a few more (a walk
    // may look at its header again): a walk that goes on reading it again
    // reads nothing new, and pays for it as for any other read.
    if (firstSector < freeEnd_) {
        // Sectors before the walk's start count as read before.
        std::int64_t reread = std::max<std::int64_t>(std::min(last, freeStart_) - firstSector, 0);
        for (std::int64_t s = std::max(firstSector, freeStart_); s < std::min(last, freeEnd_); ++s) {
            const auto bit = static_cast<std::size_t>(s - freeStart_);
            if (freeRead_.test(bit))
                ++reread;
            else
                freeRead_.set(bit);
        }
        const std::int64_t free = std::min(reread, freeRereads_);
        freeRereads_ -= free;
        charged += reread - free;
    }
    if (charged <= 0) return true;
    const std::uint64_t bytes = static_cast<std::uint64_t>(charged) * GetSectorSize();
    // Reads again of what the walk read before are not bounded by its end:
    // a walk that reads nothing new ends where the budget is spent.
    if (bytes > session_.WalkBudgetLeft()) {
        budgetCut_ = true;
        return false;
    }
    session_.ChargeWalk(bytes);
    return true;
}

int BoundedWalkDevice::ReadSectors(void* buffer, std::int64_t firstSector, std::int64_t count) {
    SectorSpans unread;
    return ReadSectorsMarked(buffer, firstSector, count, &unread);
}

std::int64_t BoundedWalkDevice::AreaEnd(std::int64_t areaFirst, std::int64_t from, std::int64_t limit) {
    if (lastArea_.first <= areaFirst && from <= lastArea_.end && lastArea_.end > lastArea_.first) return lastArea_.end;
    const std::int64_t sectorSize = GetSectorSize();
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(kProbeSectors * sectorSize));
    std::int64_t end = limit;
    for (std::int64_t s = from; s < limit;) {
        const std::int64_t n = std::min(kProbeSectors, limit - s);
        SectorSpans unread;
        if (!device_->ReadSectorsMarked(scratch.data(), s, n, &unread, StepOverUse::kPass)) break;
        if (unread.empty() || unread.front().first > s) {
            end = s;
            break;
        }
        if (unread.front().end < s + n) {
            end = unread.front().end;
            break;
        }
        s += n;
    }
    lastArea_ = SectorSpan{areaFirst, end};
    return end;
}

int BoundedWalkDevice::ReadSectorsMarked(void* buffer, std::int64_t firstSector, std::int64_t count,
                                         SectorSpans* unread, StepOverUse use) {
    if (unread) unread->clear();
    if (!Admit(firstSector, count)) return 0;
    SectorSpans met;
    if (!device_->ReadSectorsMarked(buffer, firstSector, count, &met, use)) {
        // Refused inside the device: a stop, or a disk that stopped
        // answering. Nothing from here on can be known; the walk ends here.
        end_ = std::min(end_, firstSector);
        damageEnd_ = std::min(damageEnd_.value_or(INT64_MAX), firstSector);
        return 0;
    }
    if (met.empty()) return 1;
    const std::int64_t requestEnd = firstSector + count;
    const std::int64_t sectorSize = GetSectorSize();
    const std::int64_t passable = std::max<std::int64_t>(kPassedAreaBytes / std::max<std::int64_t>(sectorSize, 1), 1);
    const std::int64_t deviceEnd = device_->GetSectorCount();
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    // An area that reaches the request's end may go on past it.
    std::int64_t lastAreaEnd = met.back().end;
    if (met.back().end == requestEnd) {
        const std::int64_t areaFirst = met.back().first;
        lastAreaEnd = AreaEnd(areaFirst, requestEnd, std::min(deviceEnd, SaturatedAdd(areaFirst, passable + 1)));
        // Finding its end may have taught the disk that sectors it stepped
        // over read after all: what did not read is read again (what the
        // disk knows to be unreadable costs no read).
        SectorSpans again;
        for (const SectorSpan& span : met) {
            SectorSpans part;
            std::uint8_t* at = bytes + (span.first - firstSector) * sectorSize;
            if (!device_->ReadSectorsMarked(at, span.first, span.end - span.first, &part, use)) {
                std::memset(at, 0, static_cast<std::size_t>((span.end - span.first) * sectorSize));
                part = {span};
            }
            for (const SectorSpan& p : part) AddUnreadSpan(&again, p);
        }
        met = std::move(again);
        if (met.empty()) return 1;
        if (met.back().end < requestEnd) lastAreaEnd = met.back().end;
    }
    for (const SectorSpan& span : met) {
        const std::int64_t areaEnd = span.end == requestEnd ? lastAreaEnd : span.end;
        if (areaEnd - span.first <= passable && areaEnd < deviceEnd) {
            // A short area: passed as zeros.
            AddUnreadSpan(&passed_, span);
            AddUnreadSpan(unread, span);
            continue;
        }
        // The walk ends where a long area starts, as at the device's end;
        // what read before it is handed over.
        end_ = std::min(end_, span.first);
        damageEnd_ = std::min(damageEnd_.value_or(INT64_MAX), span.first);
        std::memset(bytes + (span.first - firstSector) * sectorSize, 0,
                    static_cast<std::size_t>((requestEnd - span.first) * sectorSize));
        if (span.first == firstSector) {
            if (unread) unread->clear();
            return 0;
        }
        AddUnreadSpan(unread, SectorSpan{span.first, requestEnd});
        return 1;
    }
    return 1;
}

int BoundedWalkDevice::ReadSectorsStrict(void* buffer, std::int64_t firstSector, std::int64_t count) {
    return Admit(firstSector, count) ? device_->ReadSectorsStrict(buffer, firstSector, count) : 0;
}
