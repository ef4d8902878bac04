// The read-ahead window of the raw search: the sectors of the last batches it
// scanned, kept in a ring, so that the analysers sizing recently found files
// read them from memory. Reads wholly inside the window are copied out of the
// ring; every other read goes to the source device.
#pragma once

#include <cstdint>
#include <vector>

#include "storage/IStorageDevice.h"

class CBufferStorageDevice final : public IStorageDevice {
public:
    CBufferStorageDevice() = default;

    // Opens the window on `source` (borrowed) for batches of `batchSectors`
    // sectors, holding `batchCount` of them; the first batch is expected at
    // `firstSector`.
    void Attach(IStorageDevice* source, std::int64_t firstSector, std::uint32_t sectorSize,
                std::int64_t batchSectors, int batchCount);
    // Copies one batch (batch sectors of data) that starts at `first` into the
    // ring. A batch that does not follow the last one starts the window anew
    // there, so the ring never maps a sector to another sector's data.
    void AppendBatch(const std::uint8_t* batch, std::int64_t first);
    bool IsFull() const { return open_ && held_ == capacity_ && capacity_ > 0; }
    bool IsOpen() const { return open_; }
    // First sector and number of sectors the window holds.
    std::int64_t WindowFirst() const { return windowFirst_; }
    std::int64_t SectorsHeld() const { return held_; }

    int ReadSectors(void* buffer, std::int64_t firstSector, std::int64_t count) override;
    // The source's sector count: analysers bound their reads by the device's end.
    std::int64_t GetSectorCount() override;
    std::uint32_t GetSectorSize() override { return sectorSize_ ? sectorSize_ : 512; }
    int Open() override { return 1; }
    int Close() override;

private:
    bool Holds(std::int64_t first, std::int64_t count) const;

    IStorageDevice* source_ = nullptr;
    std::uint32_t sectorSize_ = 0;
    std::vector<std::uint8_t> ring_;
    std::int64_t windowFirst_ = 0;
    std::int64_t held_ = 0;
    std::int64_t writePos_ = 0;  // ring place of the next batch; the oldest sector once full
    std::int64_t batchSectors_ = 0;
    std::int64_t capacity_ = 0;
    bool open_ = false;
};
