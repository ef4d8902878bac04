// The device an analyser reads a carved file through: every read first waits
// out a pause of the scan and fails once the scan's stop flag is set, so an
// analyser walking a long file ends soon after a stop. Reads nothing itself;
// sizes and the inner device are those of the device it wraps (borrowed).
#pragma once

#include "storage/IStorageDevice.h"

struct ScanContext;

class StopCheckedDevice final : public IStorageDevice {
public:
    StopCheckedDevice(IStorageDevice* device, const ScanContext& context) : device_(device), context_(&context) {}
    // The context of the scan now running (borrowed).
    void SetContext(const ScanContext& context) { context_ = &context; }
    // The device read through it (borrowed).
    void SetDevice(IStorageDevice* device) { device_ = device; }

    int ReadSectors(void* buffer, std::int64_t firstSector, std::int64_t count) override;
    int ReadSectorsStrict(void* buffer, std::int64_t firstSector, std::int64_t count) override;
    int ReadSectorsMarked(void* buffer, std::int64_t firstSector, std::int64_t count, SectorSpans* unread,
                          StepOverUse use = StepOverUse::kPass) override;
    std::int64_t GetSectorCount() override { return device_ ? device_->GetSectorCount() : 0; }
    std::uint32_t GetSectorSize() override { return device_ ? device_->GetSectorSize() : 512; }
    int Open() override { return device_ ? 1 : 0; }
    int Close() override { return device_ ? 1 : 0; }
    IStorageDevice* GetInnerDevice() override { return device_ ? device_->GetInnerDevice() : nullptr; }

private:
    IStorageDevice* device_;
    const ScanContext* context_;
};
