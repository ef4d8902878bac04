// A read-only device of fixed-size sectors addressed by a 64-bit sector number:
// every byte the program analyses or recovers is read through this interface.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// What the reads of a disk met so far: sectors whose own read failed (they
// are never tried again) and sectors a damaged area's read stepped over
// without trying them, which are not known to be bad.
struct ReadDamage {
    std::int64_t unreadableSectors = 0;
    std::int64_t unreadableAreas = 0;  // runs of adjacent unreadable sectors
    std::int64_t skippedSectors = 0;
};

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
    // switch on): for readers that must know which sectors did not read, such
    // as the recovered-file writer (which reads a failed block again in
    // smaller pieces) or a mirror or RAID-5 volume (which holds another copy).
    // Devices that never zero-fill keep this.
    virtual int ReadSectorsStrict(void* buffer, std::int64_t firstSector, std::int64_t count) {
        return ReadSectors(buffer, firstSector, count);
    }
    virtual std::int64_t GetSectorCount() = 0;
    // The sectors from the start that the medium holds: fewer than
    // GetSectorCount for a partition whose table reaches past its disk's end
    // (an image copied only in part). Data past them is not on the disk.
    virtual std::int64_t GetReadableSectorCount() { return GetSectorCount(); }
    // What the disk under this device met so far (see ReadDamage).
    virtual ReadDamage GetReadDamage() {
        IStorageDevice* inner = GetInnerDevice();
        return inner ? inner->GetReadDamage() : ReadDamage{};
    }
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
