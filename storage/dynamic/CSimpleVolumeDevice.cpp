/*
 * Adds the extent's first sector to the volume sector and passes the whole request to ReadMember
 * at once.
 */
#include "storage/dynamic/CSimpleVolumeDevice.h"

int CSimpleVolumeDevice::ReadVolume(std::uint8_t* buffer, std::int64_t first, std::int64_t count, const ReadMode& mode) {
    if (Members().empty() || !Members().front().disk) return 0;
    const MemberExtent& member = Members().front();
    return ReadMember(member, buffer, first + member.firstSector, count, mode, first);
}
