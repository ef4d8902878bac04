#include "storage/dynamic/CDynamicVolumeDevice.h"

#include <cstring>

std::int64_t PrepareVolumeRead(void* buffer, std::int64_t first, std::int64_t count, std::int64_t sectorCount,
                               std::uint32_t sectorSize) {
    if (!buffer || count < 0 || sectorSize == 0) return -1;
    // A request larger than the whole volume cannot be a sane buffer size.
    if (count > sectorCount) return -1;
    std::memset(buffer, 0, static_cast<std::size_t>(count) * sectorSize);
    if (first < 0 || first > sectorCount) return -1;
    return std::min(count, sectorCount - first);
}

CDynamicVolumeDevice::CDynamicVolumeDevice(std::int32_t typeCode, const LdmVolumeDescription& description,
                                           MemberExtentList members)
    : m_members(std::move(members)), m_description(description), m_typeCode(typeCode) {}

std::uint32_t CDynamicVolumeDevice::GetSectorSize() {
    if (m_members.empty() || !m_members.front().disk) return 512;
    const std::uint32_t size = m_members.front().disk->GetSectorSize();
    return size ? size : 512;
}

int CDynamicVolumeDevice::ReadSectors(void* buffer, std::int64_t firstSector, std::int64_t count) {
    return Read(buffer, firstSector, count, false);
}

int CDynamicVolumeDevice::ReadSectorsStrict(void* buffer, std::int64_t firstSector, std::int64_t count) {
    return Read(buffer, firstSector, count, true);
}

int CDynamicVolumeDevice::Read(void* buffer, std::int64_t firstSector, std::int64_t count, bool strict) {
    const std::int64_t n = PrepareVolumeRead(buffer, firstSector, count, GetSectorCount(), GetSectorSize());
    if (n < 0) return 0;
    if (n == 0) return 1;
    return ReadVolume(static_cast<std::uint8_t*>(buffer), firstSector, n, strict);
}

int CDynamicVolumeDevice::ReadMember(const MemberExtent& member, void* buffer, std::int64_t sector, std::int64_t count,
                                     bool strict) {
    if (!member.disk) return 0;
    return strict ? member.disk->ReadSectorsStrict(buffer, sector, count) : member.disk->ReadSectors(buffer, sector, count);
}

bool CDynamicVolumeDevice::IsSameVolume(IDynamicDevice& other) { return IsSameDynamicVolume(*this, other); }

void CDynamicVolumeDevice::GetMembers(std::vector<const MemberExtent*>& out) {
    for (const auto& m : m_members) out.push_back(&m);
}
