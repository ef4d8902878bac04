// The device one walk reads a carved file through: the device searched, made
// to end at the first of its own end, the next candidate of the walk's family
// after the file's start, and the sector where the session's walk budget
// runs out. Reads past the first window of the walk, and reads of the first
// window again past a few, are charged to the budget; a walk that reaches the
// end the budget set, or reads again once it is spent, is cut.
//
// Sectors that do not read: a short unreadable area (at most
// kPassedAreaBytes, the few sectors a failing disk loses here and there) is
// passed as zeros, as the disk's plain read gives it, and listed unread; the
// walk goes on. To tell how long an area is, the sectors after it are read
// on as far as the bound (through the disk's map, which steps over known
// damage without reading it). A longer area, or one that reaches the
// device's end, ends the walk where it starts, as the device's end would:
// the read that met it still hands over what read before it (zeros from the
// area on). A read the device refuses (after a stop, or from a disk that
// stopped answering) ends the walk there the same way: the file is cut to
// what read and is not known whole. Sector size and inner device are those of the device it wraps
// (borrowed). Lives for one walk, on the scan thread.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>

#include "storage/IStorageDevice.h"

class CarveSession;

class BoundedWalkDevice final : public IStorageDevice {
public:
    // The longest unreadable area a walk passes.
    static constexpr std::int64_t kPassedAreaBytes = std::int64_t{1} << 20;
    // The sectors of a walk's first window (as CarveSession::kFreeWalkSectors).
    static constexpr std::size_t kFreeWindowSectors = 129;
    // How many times over a walk may read its first window again without charge.
    static constexpr std::int64_t kFreeRereadWindows = 16;

    BoundedWalkDevice(IStorageDevice* device, std::int64_t startSector, std::optional<std::int64_t> nextCandidate,
                      CarveSession& session);

    int ReadSectors(void* buffer, std::int64_t firstSector, std::int64_t count) override;
    int ReadSectorsStrict(void* buffer, std::int64_t firstSector, std::int64_t count) override;
    int ReadSectorsMarked(void* buffer, std::int64_t firstSector, std::int64_t count, SectorSpans* unread,
                          StepOverUse use = StepOverUse::kPass) override;
    std::int64_t GetSectorCount() override { return end_; }
    std::uint32_t GetSectorSize() override { return device_ ? device_->GetSectorSize() : 512; }
    int Open() override { return device_ ? 1 : 0; }
    int Close() override { return device_ ? 1 : 0; }
    IStorageDevice* GetInnerDevice() override { return device_ ? device_->GetInnerDevice() : nullptr; }

    // Whether the walk reached the end the budget set.
    bool BudgetCut() const { return budgetCut_; }
    // Where an unreadable area too long to pass (or reaching the device's
    // end), or a read the device refused, ended the walk.
    std::optional<std::int64_t> DamageEnd() const { return damageEnd_; }
    // The unreadable sectors the walk passed (ascending, joined).
    const SectorSpans& Passed() const { return passed_; }

private:
    // Whether a read of these sectors may go on (charged when it may).
    bool Admit(std::int64_t firstSector, std::int64_t count);
    // The end of the unreadable area that reaches `from` (its first sector
    // at `areaFirst`): the first sector after it that reads, `limit` when
    // none before it does. Reads through the device, handing nothing over;
    // an area looked at before is not read again.
    std::int64_t AreaEnd(std::int64_t areaFirst, std::int64_t from, std::int64_t limit);

    IStorageDevice* device_;
    CarveSession& session_;
    // The walk's first window, [freeStart_, freeEnd_): read without charge
    // the first time.
    std::int64_t freeStart_ = 0;
    std::int64_t freeEnd_ = 0;
    std::bitset<kFreeWindowSectors> freeRead_;  // the sectors of the window read so far
    // Sectors of the first window that may still be read again without charge.
    std::int64_t freeRereads_ = 0;
    std::int64_t end_ = 0;
    bool budgetEnds_ = false;  // the budget set the end
    bool budgetCut_ = false;
    std::optional<std::int64_t> damageEnd_;
    SectorSpans passed_;
    SectorSpan lastArea_;  // the last area whose end was looked for
};
