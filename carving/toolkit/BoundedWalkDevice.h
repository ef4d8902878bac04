// The device one walk reads a carved file through: the device searched, made
// to end at the first of its own end, the next candidate of the walk's family
// after the file's start, and the sector where the session's walk budget
// runs out; a read that meets sectors that do not read ends the device
// there, as its end would, and the walk counts as cut. Reads past the first window of the walk are charged to the
// budget; a walk that reaches the end the budget set is cut. Sector size and
// inner device are those of the device it wraps (borrowed). Lives for one
// walk, on the scan thread.
#pragma once

#include <cstdint>
#include <optional>

#include "storage/IStorageDevice.h"

class CarveSession;

class BoundedWalkDevice final : public IStorageDevice {
public:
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

    // Whether the walk reached the end the budget set, or met sectors that
    // did not read: its file is not known whole.
    bool Cut() const { return cut_; }

private:
    // Whether a read of these sectors may go on (charged when it may).
    bool Admit(std::int64_t firstSector, std::int64_t count);

    IStorageDevice* device_;
    CarveSession& session_;
    std::int64_t freeEnd_ = 0;  // sectors before it are read without charge
    std::int64_t end_ = 0;
    bool budgetEnds_ = false;  // the budget set the end
    bool cut_ = false;
};
