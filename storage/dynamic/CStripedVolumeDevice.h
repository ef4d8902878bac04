// A volume striped over its members in stripes of 64 KiB: stripe k of the
// volume lies on member k mod N, in row k / N of that member. Stripes on a
// missing disk, and failed reads, read as zeros.
#pragma once

#include "storage/dynamic/CDynamicVolumeDevice.h"

class CStripedVolumeDevice : public CDynamicVolumeDevice {
public:
    CStripedVolumeDevice(std::int32_t typeCode, const LdmVolumeDescription& description, MemberExtentList members);

    std::uint32_t GetStripeSectors() const { return m_stripe; }
    // The members' unread sectors, stripe by stripe where they lie in the volume.
    SectorSpans GetKnownUnreadSectors() override;

protected:
    int ReadVolume(std::uint8_t* buffer, std::int64_t first, std::int64_t count, const ReadMode& mode) override;

private:
    std::uint32_t m_stripe;
};

// The stripe of striped and RAID-5 volumes: 64 KiB in sectors of the volume.
std::uint32_t StripeSectors(std::uint32_t sectorSize);

// Where `sectors` sectors at `within` of row `row` of a member lie on its
// disk; -1 when they do not lie wholly inside the member's extent.
std::int64_t MemberChunkSector(const MemberExtent& member, std::uint64_t row, std::uint32_t stripe,
                               std::int64_t within, std::int64_t sectors);
