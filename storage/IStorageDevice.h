// A read-only device of fixed-size sectors addressed by a 64-bit sector number:
// every byte the program analyses or recovers is read through this interface.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// What the reads of a disk met so far: sectors whose own read failed (they
// are never tried again) and sectors a damaged area's read stepped over
// without trying them, which are not known to be bad.
struct ReadDamage {
    std::int64_t unreadableSectors = 0;
    std::int64_t unreadableAreas = 0;  // runs of adjacent unreadable sectors
    std::int64_t skippedSectors = 0;
    // The disk stopped answering: reads kept failing, in places that had
    // read before too, or the device went away. It is read no more.
    bool stoppedAnswering = false;
    // Times the disk answered again after it had stopped (an outage, as a
    // USB reset): reads it failed then are read again by whoever holds them.
    std::int64_t outagesOutlasted = 0;
};

// Sectors [first, end) of a device.
struct SectorSpan {
    std::int64_t first = 0;
    std::int64_t end = 0;
    bool operator==(const SectorSpan&) const = default;
};
using SectorSpans = std::vector<SectorSpan>;

// How much a marked read may spend on sectors the disk stepped over earlier.
enum class StepOverUse {
    kPass,    // a scan passing by: they cost no read
    kWanted,  // a file being recovered: they are tried from their area's edges inward
    // The file system's own records (a FAT copy, $MFT records): as kWanted,
    // and the read steps over nothing past its own sectors, so that what it
    // leaves in the map is what it met, and a damaged area inside it costs
    // a few failing reads, not one per sector.
    kRecords,
};

// Appends a span to spans kept ascending, joined with the last one when they
// meet; nothing for a null list or an empty span.
void AddUnreadSpan(SectorSpans* spans, SectorSpan span);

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
    // switch on): for readers that must have every sector or none, such as a
    // mirror or RAID-5 volume (which holds another copy).
    // Devices that never zero-fill keep this.
    virtual int ReadSectorsStrict(void* buffer, std::int64_t firstSector, std::int64_t count) {
        return ReadSectors(buffer, firstSector, count);
    }
    // The one piece reader that scans and the writer share: reads as
    // ReadSectors does on a disk that steps over damage, leaving zeros in the
    // sectors that did not read, and lists those in `unread` (ascending,
    // joined; cleared first), whether their read failed or the disk stepped
    // over them. A sector known to be bad is never tried again. 0 only when
    // the request itself is refused (outside the device, no medium, a null
    // buffer), and then nothing is listed. This default reads through
    // ReadSectorsStrict: a failed request again in pieces of 128, 8 and 1
    // sectors.
    virtual int ReadSectorsMarked(void* buffer, std::int64_t firstSector, std::int64_t count, SectorSpans* unread,
                                  StepOverUse use = StepOverUse::kPass);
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
    // The device whose record GetReadDamage reports: the disk under this
    // one, or this device. Devices on one disk share it, so what several of
    // them met is the disk's record once.
    virtual IStorageDevice* GetDamageRecordDevice() {
        IStorageDevice* inner = GetInnerDevice();
        return inner ? inner->GetDamageRecordDevice() : this;
    }
    // Appends the devices whose records GetReadDamage adds up, each once:
    // GetDamageRecordDevice, or for a volume over several disks each member
    // disk's. A note over several devices sums each disk's record once.
    virtual void AddDamageRecordDevices(std::vector<IStorageDevice*>* out);
    // The sectors of this device, in its own numbers, that the disks under
    // it met without reading them: bad, or stepped over (not known to be
    // bad); ascending, joined. None when no disk under it keeps a map.
    virtual SectorSpans GetKnownUnreadSectors() {
        IStorageDevice* inner = GetInnerDevice();
        return inner ? inner->GetKnownUnreadSectors() : SectorSpans{};
    }
    // A count that grows whenever what GetKnownUnreadSectors answers may
    // have changed, for those who keep its answer.
    virtual std::uint64_t GetKnownUnreadVersion() {
        IStorageDevice* inner = GetInnerDevice();
        return inner ? inner->GetKnownUnreadVersion() : 0;
    }
    // Whether the disk under this device stopped answering (as
    // ReadDamage::stoppedAnswering says), cheap enough to ask between reads.
    virtual bool StoppedAnswering() {
        IStorageDevice* disk = GetDamageRecordDevice();
        return disk != this && disk->StoppedAnswering();
    }
    // Asks the disk, when no read of it has read since its latest failing
    // one or it stopped answering, whether sectors that read before still
    // read (a read or two; one that went away is opened again); false when
    // it does not answer. Asked at the start of a scan or recovery, so that
    // a disk that is back is read again, and by the writer for a file of
    // which nothing read.
    virtual bool ConfirmAnswering() {
        IStorageDevice* disk = GetDamageRecordDevice();
        return disk == this || disk->ConfirmAnswering();
    }
    // While a stop added here answers true, a read that meets damage gives
    // up on it at once: what it has not read yet stays unread, without
    // another read of the medium or anything learned for the map, so a stop
    // is not held up by a dying disk. Several stops may be added at once (a
    // scan's, a recovery's, a preview's): a read gives up when any of them
    // answers true, asked on the thread that reads, so a stop meant for one
    // reader only checks its thread. Reaches the device of
    // GetDamageRecordDevice. The key that removes it; 0 when this device
    // keeps no stops. See DamageStopScope.
    virtual int AddDamageStop(std::function<bool()> stopped) {
        IStorageDevice* disk = GetDamageRecordDevice();
        return disk != this ? disk->AddDamageStop(std::move(stopped)) : 0;
    }
    virtual void RemoveDamageStop(int key) {
        if (IStorageDevice* disk = GetDamageRecordDevice(); disk != this) disk->RemoveDamageStop(key);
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
