// The device an analyser reads a carved file through: every read first waits
// out a pause of the scan and fails once the scan's stop flag is set, so an
// analyser walking a long file ends soon after a stop; a read that lies
// wholly below the end the scan reached (ScanContext::scannedEnd, divided by
// SetScale's ratio) still goes on, so a stop ends the search but never
// loses the files it found. Reads nothing itself;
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
    // Sectors of the scanned device per sector of this one's device (a disk
    // of 4 KiB sectors under its 512-byte view).
    void SetScale(std::int64_t scale) { scale_ = scale > 0 ? scale : 1; }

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
    // Whether the read may go: the scan goes on, or it lies in what the scan read.
    bool Admits(std::int64_t firstSector, std::int64_t count) const;

    IStorageDevice* device_;
    const ScanContext* context_;
    std::int64_t scale_ = 1;
};
