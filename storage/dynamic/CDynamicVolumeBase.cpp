#include "storage/dynamic/CDynamicVolumeBase.h"

#include <algorithm>
#include <cstring>
#include <vector>

std::vector<IStorageDevice*> CDynamicVolumeBase::MemberDisks() {
    std::vector<const MemberExtent*> members;
    GetMembers(members);
    std::vector<IStorageDevice*> disks;
    for (const MemberExtent* m : members) {
        IStorageDevice* disk = m ? m->disk.get() : nullptr;
        if (disk && std::find(disks.begin(), disks.end(), disk) == disks.end()) disks.push_back(disk);
    }
    return disks;
}

ReadDamage CDynamicVolumeBase::GetReadDamage() {
    ReadDamage sum;
    for (IStorageDevice* disk : MemberDisks()) {
        const ReadDamage d = disk->GetReadDamage();
        sum.unreadableSectors += d.unreadableSectors;
        sum.unreadableAreas += d.unreadableAreas;
        sum.skippedSectors += d.skippedSectors;
        sum.stoppedAnswering = sum.stoppedAnswering || d.stoppedAnswering;
        sum.outagesOutlasted += d.outagesOutlasted;
    }
    return sum;
}

void CDynamicVolumeBase::AddDamageRecordDevices(std::vector<IStorageDevice*>* out) {
    for (IStorageDevice* disk : MemberDisks()) disk->AddDamageRecordDevices(out);
}

std::uint64_t CDynamicVolumeBase::GetKnownUnreadVersion() {
    std::uint64_t version = 0;
    for (IStorageDevice* disk : MemberDisks()) version += disk->GetKnownUnreadVersion();
    return version;
}

bool CDynamicVolumeBase::StoppedAnswering() {
    for (IStorageDevice* disk : MemberDisks())
        if (disk->StoppedAnswering()) return true;
    return false;
}

bool CDynamicVolumeBase::ConfirmAnswering() {
    bool answers = true;
    for (IStorageDevice* disk : MemberDisks()) answers = disk->ConfirmAnswering() && answers;
    return answers;
}

int CDynamicVolumeBase::AddDamageStop(std::function<bool()> stopped) {
    if (!stopped) return 0;
    std::vector<std::pair<IStorageDevice*, int>> keys;
    for (IStorageDevice* disk : MemberDisks())
        if (const int key = disk->AddDamageStop(stopped); key != 0) keys.emplace_back(disk, key);
    if (keys.empty()) return 0;
    std::lock_guard guard(m_stopLock);
    const int key = m_nextStopKey++;
    m_stops.emplace(key, std::move(keys));
    return key;
}

void CDynamicVolumeBase::RemoveDamageStop(int key) {
    std::vector<std::pair<IStorageDevice*, int>> keys;
    {
        std::lock_guard guard(m_stopLock);
        const auto it = m_stops.find(key);
        if (it == m_stops.end()) return;
        keys = std::move(it->second);
        m_stops.erase(it);
    }
    for (const auto& [disk, diskKey] : keys) disk->RemoveDamageStop(diskKey);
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
    return Read(buffer, firstSector, count, ReadMode{false, unread ? unread : &own, use});
}

int CDynamicVolumeBase::Read(void* buffer, std::int64_t firstSector, std::int64_t count, const ReadMode& mode) {
    const std::int64_t sectorCount = GetSectorCount();
    const std::uint32_t sectorSize = GetSectorSize();
    // A request larger than the whole volume cannot be a sane buffer size.
    if (!buffer || count < 0 || count > sectorCount || sectorSize == 0) return 0;
    std::memset(buffer, 0, static_cast<std::size_t>(count) * sectorSize);
    if (firstSector < 0 || firstSector > sectorCount) return 0;
    const std::int64_t n = std::min(count, sectorCount - firstSector);
    if (n == 0) return 1;
    return ReadVolume(static_cast<std::uint8_t*>(buffer), firstSector, n, mode);
}
