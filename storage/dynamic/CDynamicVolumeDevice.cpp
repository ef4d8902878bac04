#include "storage/dynamic/CDynamicVolumeDevice.h"

std::uint32_t CDynamicVolumeDevice::GetSectorSize() {
    if (m_members.empty() || !m_members.front().disk) return 512;
    const std::uint32_t size = m_members.front().disk->GetSectorSize();
    return size ? size : 512;
}

int CDynamicVolumeDevice::ReadMember(const MemberExtent& member, void* buffer, std::int64_t sector, std::int64_t count,
                                     bool strict) {
    if (!member.disk) return 0;
    return strict ? member.disk->ReadSectorsStrict(buffer, sector, count) : member.disk->ReadSectors(buffer, sector, count);
}

void CDynamicVolumeDevice::GetMembers(std::vector<const MemberExtent*>& out) {
    for (const auto& m : m_members) out.push_back(&m);
}
