/*
 * Splits requests at stripe ends and sends each piece to the member that holds it.
 * MemberChunkSector turns a row and an offset into a disk sector and refuses pieces outside the
 * extent; RAID-5 uses it and StripeSectors as well. GetKnownUnreadSectors goes the opposite way,
 * from member rows to volume sectors, and must stay the exact inverse of the mapping in
 * ReadVolume.
 */
#include "storage/dynamic/CStripedVolumeDevice.h"

#include <algorithm>
#include <cstring>

std::uint32_t StripeSectors(std::uint32_t sectorSize) {
    // 512-byte sectors give 128 and 4096-byte sectors 16. A zero size, or one above 65536, would
    // give 0, and callers divide by the stripe, so the least answer is 1.
    const std::uint32_t stripe = sectorSize ? 65536 / sectorSize : 0;
    return stripe ? stripe : 1;
}

std::int64_t MemberChunkSector(const MemberExtent& member, std::uint64_t row, std::uint32_t stripe,
                               std::int64_t within, std::int64_t sectors) {
    // The chunk's place inside the member, checked against both ends of the
    // extent: a row before it or one reaching past it is not there to read.
    const std::uint64_t rowStart = row * stripe;
    // Tested before the subtraction below, which is unsigned and would wrap to a huge number for a
    // row ahead of the extent.
    if (member.volumeOffset < 0 || member.length < 0 || rowStart < static_cast<std::uint64_t>(member.volumeOffset))
        return -1;
    const std::uint64_t inside = rowStart - static_cast<std::uint64_t>(member.volumeOffset) +
                                 static_cast<std::uint64_t>(within);
    // A piece may end exactly at the extent's end. With length 1024, volumeOffset 0, firstSector
    // 2048 and stripe 128, 20 sectors at row 2, within 10 start at 266 inside, end at 286 and lie
    // at disk sector 2314.
    if (inside + static_cast<std::uint64_t>(sectors) > static_cast<std::uint64_t>(member.length)) return -1;
    return member.firstSector + static_cast<std::int64_t>(inside);
}

CStripedVolumeDevice::CStripedVolumeDevice(std::int32_t typeCode, const LdmVolumeDescription& description,
                                           MemberExtentList members)
    : CDynamicVolumeDevice(typeCode, description, std::move(members)), m_stripe(StripeSectors(GetSectorSize())) {}

SectorSpans CStripedVolumeDevice::GetKnownUnreadSectors() {
    const std::int64_t n = static_cast<std::int64_t>(Members().size());
    const std::int64_t stripe = m_stripe;
    std::vector<SectorSpan> all;
    for (std::int64_t column = 0; column < n; ++column) {
        const MemberExtent& member = Members()[static_cast<std::size_t>(column)];
        for (const SectorSpan& span : ExtentUnreadSectors(member)) {
            // Sector i of the extent is sector i + volumeOffset of the
            // member's rows: row r, at `within` of it.
            for (std::int64_t at = span.first + member.volumeOffset; at < span.end + member.volumeOffset;) {
                const std::int64_t row = at / stripe, within = at % stripe;
                // Cut at the stripe end, since the member's next row lies a full round of the
                // other columns further on in the volume.
                const std::int64_t piece = std::min(stripe - within, span.end + member.volumeOffset - at);
                // With 3 members and a stripe of 128, sector 300 of column 1 is row 2, within 44,
                // so volume sector (2 * 3 + 1) * 128 + 44 = 940; ReadVolume maps 940 back to the
                // same place.
                const std::int64_t volume = (row * n + column) * stripe + within;
                all.push_back({volume, volume + piece});
                at += piece;
            }
        }
    }
    return Joined(std::move(all));
}

int CStripedVolumeDevice::ReadVolume(std::uint8_t* buffer, std::int64_t first, std::int64_t count, const ReadMode& mode) {
    const bool strict = mode.strict;
    const std::uint64_t n = Members().size();
    if (n < 1) return 0;
    const std::size_t sectorSize = GetSectorSize();
    const std::uint64_t stripe = m_stripe;
    auto at = static_cast<std::uint64_t>(first);
    std::int64_t left = count;
    while (left > 0) {
        const std::uint64_t row = at / (stripe * n);
        const std::uint64_t column = (at / stripe) % n;
        const auto within = static_cast<std::int64_t>(at % stripe);
        const std::int64_t piece = std::min(static_cast<std::int64_t>(stripe) - within, left);
        const MemberExtent& member = Members()[column];
        const std::int64_t sector = MemberChunkSector(member, row, m_stripe, within, piece);
        // A piece outside the extent fails the request in every mode, unlike a failed disk read,
        // which a plain read turns into zeros.
        if (sector < 0) return 0;
        if (!ReadMember(member, buffer, sector, piece, mode, static_cast<std::int64_t>(at))) {
            if (strict) return 0;
            std::memset(buffer, 0, static_cast<std::size_t>(piece) * sectorSize);
        }
        at += static_cast<std::uint64_t>(piece);
        left -= piece;
        buffer += static_cast<std::size_t>(piece) * sectorSize;
    }
    return 1;
}
