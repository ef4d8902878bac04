// A read-only device of fixed-size sectors addressed by a 64-bit sector number:
// every byte the program analyses or recovers is read through this interface.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class IStorageDevice {
public:
    IStorageDevice() = default;
    IStorageDevice(const IStorageDevice&) = delete;
    IStorageDevice& operator=(const IStorageDevice&) = delete;

    // Deletes the 512-byte view when one was made.
    virtual ~IStorageDevice();

    // Reads `count` sectors starting at `firstSector` into `buffer`, which holds
    // at least count * GetSectorSize() bytes. Answers 1 on success, 0 on failure;
    // never throws.
    virtual int ReadSectors(void* buffer, std::int64_t firstSector, std::int64_t count) = 0;
    // As ReadSectors, but a sector that cannot be read fails the read even
    // where ReadSectors would answer it with zeros (a disk with the bad-sector
    // switch on): for readers that hold another copy of the data, such as a
    // mirror or a RAID-5 volume. Devices that never zero-fill keep this.
    virtual int ReadSectorsStrict(void* buffer, std::int64_t firstSector, std::int64_t count) {
        return ReadSectors(buffer, firstSector, count);
    }
    virtual std::int64_t GetSectorCount() = 0;
    virtual std::uint32_t GetSectorSize() = 0;
    // 1 when the device is usable.
    virtual int Open() = 0;
    virtual int Close() = 0;
    // The device this one wraps, or null.
    virtual IStorageDevice* GetInnerDevice() { return nullptr; }

    // The device itself when its sectors are 512 bytes; otherwise a view of it
    // as 512-byte sectors, made on the first call and owned by this device.
    IStorageDevice* Get512ByteSectorView();

protected:
    // Bytes per sector once known; 0 until then. Only the disk device fills
    // it; readers on other threads ask for it without the disk's read lock.
    std::atomic<std::int32_t> m_cachedSectorSize{0};

private:
    std::once_flag m_viewOnce;
    std::unique_ptr<IStorageDevice> m_view512;
};
