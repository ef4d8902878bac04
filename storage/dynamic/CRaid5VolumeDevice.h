// A RAID-5 volume with left-symmetric rotating parity over N members: row r
// holds N - 1 data stripes and its parity on member N - 1 - (r mod N), the
// data following the parity column round the members. A chunk that cannot
// be read (missing disk, bad sector) is rebuilt as the XOR of the same chunk
// of every other member.
#pragma once

#include "storage/dynamic/CDynamicVolumeDevice.h"

class CRaid5VolumeDevice : public CDynamicVolumeDevice {
public:
    // The data sectors no read gives back: unread on their member and on
    // another member of their row, so parity cannot rebuild them.
    SectorSpans GetKnownUnreadSectors() override;
    CRaid5VolumeDevice(std::int32_t typeCode, const LdmVolumeDescription& description, MemberExtentList members);

    std::uint32_t GetStripeSectors() const { return m_stripe; }

protected:
    int ReadVolume(std::uint8_t* buffer, std::int64_t first, std::int64_t count, const ReadMode& mode) override;

private:
    int ReadMemberChunk(std::size_t column, std::uint8_t* out, std::uint64_t row, std::int64_t within,
                        std::int64_t piece);
    int RebuildChunk(std::size_t column, std::uint8_t* out, std::uint64_t row, std::int64_t within,
                     std::int64_t piece);

    std::uint32_t m_stripe;
};
