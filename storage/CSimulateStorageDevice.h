// Presents any device as a device of 512-byte sectors, for readers that
// address a volume in 512-byte units whatever the disk's native sector size.
#pragma once

#include "storage/IStorageDevice.h"

#include <cstdint>
#include <mutex>
#include <vector>

class CSimulateStorageDevice : public IStorageDevice {
public:
    // `inner` is not owned and must outlive the view. An inner sector size
    // that is not a positive multiple of 512 gives an empty view.
    explicit CSimulateStorageDevice(IStorageDevice* inner);

    int ReadSectors(void* buffer, std::int64_t firstSector, std::int64_t count) override;
    // As ReadSectors through the inner device's strict read; a native
    // sector held from an ordinary read is read again strictly.
    int ReadSectorsStrict(void* buffer, std::int64_t firstSector, std::int64_t count) override;
    std::int64_t GetSectorCount() override;
    std::uint32_t GetSectorSize() override { return 512; }
    int Open() override { return 1; }
    int Close() override { return 1; }
    IStorageDevice* GetInnerDevice() override { return m_inner; }
    // The inner device's, in 512-byte sectors.
    SectorSpans GetKnownUnreadSectors() override;

private:
    int Read(void* buffer, std::int64_t firstSector, std::int64_t count, bool strict);

    IStorageDevice* m_inner;
    std::int32_t m_ratio;
    // One native sector, shared by every caller of the view; the scan, the
    // writer and previews read at once, so it is guarded.
    std::mutex m_lock;
    std::vector<std::uint8_t> m_native;
    // Native sector held in m_native, plus one; 0 when nothing is held.
    std::int64_t m_bufferedMarker = 0;
    // The held sector came from a strict read (it holds no zero-fill).
    bool m_bufferedStrict = false;
};
