/*
 * Funnels the ordinary, strict and marked reads into Read, which checks and cuts the request
 * before the volume kind's ReadVolume does the work. It also collects the distinct member disks,
 * from which the volume's damage map is built. Reads return 0 when refused.
 */
#include "storage/dynamic/CDynamicVolumeBase.h"

#include <algorithm>
#include <cstring>
#include <vector>

std::vector<IStorageDevice*> CDynamicVolumeBase::MemberDisks() {
    std::vector<const MemberExtent*> members;
    GetMembers(members);
    std::vector<IStorageDevice*> disks;
    // Missing members are skipped, and a disk holding several extents is listed once, at its first
    // place.
    for (const MemberExtent* m : members) {
        IStorageDevice* disk = m ? m->disk.get() : nullptr;
        if (disk && std::find(disks.begin(), disks.end(), disk) == disks.end()) disks.push_back(disk);
    }
    return disks;
}

std::vector<DamageMap*> CDynamicVolumeBase::MemberDiskMaps() {
    std::vector<DamageMap*> maps;
    for (IStorageDevice* disk : MemberDisks()) disk->GetDamageMap()->AddDiskMaps(&maps);
    return maps;
}

int CDynamicVolumeBase::ReadSectors(void* buffer, std::int64_t firstSector, std::int64_t count) {
    return Read(buffer, firstSector, count, ReadMode{});
}

int CDynamicVolumeBase::ReadSectorsStrict(void* buffer, std::int64_t firstSector, std::int64_t count) {
    return Read(buffer, firstSector, count, ReadMode{true});
}

int CDynamicVolumeBase::ReadSectorsMarked(void* buffer, std::int64_t firstSector, std::int64_t count,
                                          SectorSpans* unread, StepOverUse use) {
    if (unread) unread->clear();
    if (count == 0) return 1;
    SectorSpans own;
    // A non-null list is what selects a marked read, so a local one stands in when the caller
    // wants none.
    return Read(buffer, firstSector, count, ReadMode{false, unread ? unread : &own, use});
}

int CDynamicVolumeBase::Read(void* buffer, std::int64_t firstSector, std::int64_t count, const ReadMode& mode) {
    const std::int64_t sectorCount = GetSectorCount();
    const std::uint32_t sectorSize = GetSectorSize();
    // A request larger than the whole volume cannot be a sane buffer size.
    if (!buffer || count < 0 || count > sectorCount || sectorSize == 0) return 0;
    // Zeroing comes before the start check, so a request refused for its position still leaves
    // zeros.
    std::memset(buffer, 0, static_cast<std::size_t>(count) * sectorSize);
    if (firstSector < 0 || firstSector > sectorCount) return 0;
    // In a volume of 1000 sectors, 20 sectors at 990 are cut to 10 and the other 10 stay zero. A
    // start at exactly 1000 leaves none and succeeds.
    const std::int64_t n = std::min(count, sectorCount - firstSector);
    if (n == 0) return 1;
    return ReadVolume(static_cast<std::uint8_t*>(buffer), firstSector, n, mode);
}
