/*
 * Maps volume sectors to a member column and row, reads each piece strictly from its own member
 * and, when that fails, rebuilds it from all the others. ReadVolume cuts a request at stripe ends
 * and drives ReadMemberChunk and RebuildChunk, which share the same row and offset.
 * GetKnownUnreadSectors runs the mapping backwards, from member rows to volume sectors, so the
 * column formulas of the two must change together.
 */
#include "storage/dynamic/CRaid5VolumeDevice.h"

#include "storage/dynamic/CStripedVolumeDevice.h"

#include <algorithm>
#include <vector>

// The base is built first and owns the members by then, so GetSectorSize can already look at the
// first one when the stripe is worked out.
CRaid5VolumeDevice::CRaid5VolumeDevice(std::int32_t typeCode, const LdmVolumeDescription& description,
                                       MemberExtentList members)
    : CDynamicVolumeDevice(typeCode, description, std::move(members)), m_stripe(StripeSectors(GetSectorSize())) {}

int CRaid5VolumeDevice::ReadMemberChunk(std::size_t column, std::uint8_t* out, std::uint64_t row, std::int64_t within,
                                        std::int64_t piece) {
    const MemberExtent& member = Members()[column];
    const std::int64_t sector = MemberChunkSector(member, row, m_stripe, within, piece);
    if (sector < 0 || !member.disk) return 0;
    // Always strict: a sector read as zeros would poison the data or the
    // parity sum without anyone noticing.
    return ReadMember(member, out, sector, piece, ReadMode{true}, 0);
}

// XORs the same piece of the other members into a zeroed buffer. With three members holding 0F, 33
// and parity 3C, the lost 0F comes back as 33 ^ 3C. A second failing member ends it with 0 and
// leaves a partial sum in out, which the caller must not use.
int CRaid5VolumeDevice::RebuildChunk(std::size_t column, std::uint8_t* out, std::uint64_t row, std::int64_t within,
                                     std::int64_t piece) {
    const std::size_t bytes = static_cast<std::size_t>(piece) * GetSectorSize();
    std::vector<std::uint8_t> other(bytes);
    std::fill(out, out + bytes, std::uint8_t{0});
    for (std::size_t c = 0; c < Members().size(); ++c) {
        if (c == column) continue;
        if (!ReadMemberChunk(c, other.data(), row, within, piece)) return 0;
        for (std::size_t i = 0; i < bytes; ++i) out[i] ^= other[i];
    }
    return 1;
}

SectorSpans CRaid5VolumeDevice::GetKnownUnreadSectors() {
    const std::int64_t n = static_cast<std::int64_t>(Members().size());
    const std::int64_t stripe = m_stripe;
    if (n < 2) return {};
    // Each member's unread sectors in its rows' numbers (row * stripe + within).
    std::vector<SectorSpans> rows(static_cast<std::size_t>(n));
    // For RAID-5 a member's volumeOffset counts sectors of its rows, not of the volume, so adding
    // it makes spans of different members comparable.
    for (std::int64_t c = 0; c < n; ++c) {
        const MemberExtent& member = Members()[static_cast<std::size_t>(c)];
        for (const SectorSpan& span : ExtentUnreadSectors(member))
            rows[static_cast<std::size_t>(c)].push_back({span.first + member.volumeOffset, span.end + member.volumeOffset});
    }
    std::vector<SectorSpan> all;
    for (std::int64_t c = 0; c < n; ++c) {
        // Where another member did not read either.
        std::vector<SectorSpan> others;
        for (std::int64_t o = 0; o < n; ++o)
            if (o != c) others.insert(others.end(), rows[static_cast<std::size_t>(o)].begin(), rows[static_cast<std::size_t>(o)].end());
        for (const SectorSpan& mine : rows[static_cast<std::size_t>(c)]) {
            for (const SectorSpan& other : others) {
                std::int64_t at = std::max(mine.first, other.first);
                const std::int64_t end = std::min(mine.end, other.end);
                while (at < end) {
                    const std::int64_t row = at / stripe, within = at % stripe;
                    // Stops at the stripe end, because the next row has its parity on another
                    // column and its data elsewhere in the volume.
                    const std::int64_t piece = std::min(stripe - within, end - at);
                    const std::int64_t parity = n - 1 - (row % n);
                    // Parity sectors have no volume address, so losing them takes no data by
                    // itself.
                    if (c != parity) {
                        // Inverse of the column formula in ReadVolume. With 3 members and a stripe
                        // of 128, sector 172 of column 2 is row 1, within 44; parity is column 1,
                        // data is 0, and the volume sector is (1 * 2 + 0) * 128 + 44 = 300.
                        const std::int64_t data = (c - parity - 1 + n) % n;
                        const std::int64_t volume = (row * (n - 1) + data) * stripe + within;
                        all.push_back({volume, volume + piece});
                    }
                    at += piece;
                }
            }
        }
    }
    // Three members unread at the same place give the same volume sectors more than once; joining
    // merges the repeats.
    return Joined(std::move(all));
}

int CRaid5VolumeDevice::ReadVolume(std::uint8_t* buffer, std::int64_t first, std::int64_t count, const ReadMode& mode) {
    const std::uint64_t n = Members().size();
    // With one member rowData would be 0 and the divisions below would divide by zero.
    if (n < 2) return 0;
    const std::size_t sectorSize = GetSectorSize();
    const std::uint64_t stripe = m_stripe;
    const std::uint64_t rowData = (n - 1) * stripe;
    auto at = static_cast<std::uint64_t>(first);
    std::int64_t left = count;
    while (left > 0) {
        const std::uint64_t row = at / rowData;
        const std::uint64_t parity = n - 1 - (row % n);
        // Data stripes start on the column after parity and wrap round. With 3 members and a
        // stripe of 128, sector 300 is row 1, parity column 1, data stripe 0 of the row, hence
        // column 2, within 44.
        const auto column = static_cast<std::size_t>((parity + 1 + (at / stripe) % (n - 1)) % n);
        const auto within = static_cast<std::int64_t>(at % stripe);
        const std::int64_t piece = std::min(static_cast<std::int64_t>(stripe) - within, left);
        if (!ReadMemberChunk(column, buffer, row, within, piece) && !RebuildChunk(column, buffer, row, within, piece)) {
            // A marked read lists the chunk no member gives back and goes on.
            if (!mode.unread) return 0;
            // Clears what a failed read or a broken-off rebuild left in the buffer.
            std::fill(buffer, buffer + static_cast<std::size_t>(piece) * sectorSize, std::uint8_t{0});
            const auto from = static_cast<std::int64_t>(at);
            AddUnreadSpan(mode.unread, SectorSpan{from, from + piece});
        }
        at += static_cast<std::uint64_t>(piece);
        left -= piece;
        buffer += static_cast<std::size_t>(piece) * sectorSize;
    }
    return 1;
}
