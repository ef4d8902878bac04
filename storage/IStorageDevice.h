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
    // When it was opened again at its path, another disk answered there (a
    // disk plugged in after it was unplugged, another file at an image's
    // path), or one that could not be told from another: nothing was read
    // from that one.
    bool otherDiskAtPath = false;
    // Of those, one that could not be told (no serial of its own, and no
    // sector with content had read before to compare): it may be the disk.
    bool untoldDiskAtPath = false;
    // It stopped answering because the user gave up a read it held (no
    // read failed, none was asked again).
    bool heldReadGivenUp = false;
    // No read of it answered since it was opened: it was dead from its first.
    bool nothingRead = false;
};

// Adds what `more` met to `into` (a scan over several disks, a map over a
// disk's partitions). nothingRead is not summed: a sum starts from nothing
// met, which says nothing of whether a disk read.
inline void AddReadDamage(ReadDamage& into, const ReadDamage& more) {
    into.unreadableSectors += more.unreadableSectors;
    into.unreadableAreas += more.unreadableAreas;
    into.skippedSectors += more.skippedSectors;
    into.stoppedAnswering = into.stoppedAnswering || more.stoppedAnswering;
    into.outagesOutlasted += more.outagesOutlasted;
    into.otherDiskAtPath = into.otherDiskAtPath || more.otherDiskAtPath;
    into.untoldDiskAtPath = into.untoldDiskAtPath || more.untoldDiskAtPath;
    into.heldReadGivenUp = into.heldReadGivenUp || more.heldReadGivenUp;
}

// Sectors [first, end) of a device.
struct SectorSpan {
    std::int64_t first = 0;
    std::int64_t end = 0;
    bool operator==(const SectorSpan&) const = default;
};
using SectorSpans = std::vector<SectorSpan>;

class DamageMap;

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
    // What the disks under this device met and meet: their damage map (see
    // DamageMap), the one each reader asks. A device over one disk answers
    // with the disk's map, a volume over several disks with a map over
    // theirs; never null (a device over no disk that keeps one answers
    // DamageMap::None). This default answers the inner device's.
    virtual DamageMap* GetDamageMap();
    // The sectors of this device, in its own numbers, that the disks under
    // it met without reading them: bad, or stepped over (not known to be
    // bad); ascending, joined. None when no disk under it keeps a map. Its
    // answer changes only when GetDamageMap's GetKnownUnreadVersion grows.
    virtual SectorSpans GetKnownUnreadSectors() {
        IStorageDevice* inner = GetInnerDevice();
        return inner ? inner->GetKnownUnreadSectors() : SectorSpans{};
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
