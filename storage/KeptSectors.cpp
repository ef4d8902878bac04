/*
 * Keeps sectors in memory under a byte budget and lays them over what a wrapped device fails to
 * deliver. Plain and marked reads meet in ReadFilled, which takes the device's own answer first
 * and then copies kept sectors over the places listed as missed. A strict read tries the device
 * alone before it goes that way. KeptSectors is borrowed by reference, so it must outlive the
 * device that reads from it.
 */
#include "storage/KeptSectors.h"

#include <algorithm>
#include <cstring>

bool KeptSectors::Keep(std::int64_t sector, platform::Bytes bytes) {
    if (m_sectors.count(sector)) return true;
    const bool zeros = std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
    // With 512-byte sectors, one with content costs 80 + 512 = 592 and one of zeros costs 80.
    const std::size_t cost = kCostPerSector + (zeros ? 0 : bytes.size());
    // Tested before anything changes, so a refused sector leaves the map and the count as they
    // were.
    if (m_bytes + cost > kMaxBytes) {
        m_overflowed = true;
        return false;
    }
    m_bytes += cost;
    m_sectors.emplace(sector, zeros ? std::vector<std::uint8_t>{} : std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    return true;
}

bool KeptSectors::Holds(std::int64_t first, std::int64_t count) const {
    for (std::int64_t s = first; s < first + count; ++s)
        if (!m_sectors.count(s)) return false;
    return count > 0;
}

bool KeptSectors::CopyTo(std::int64_t sector, std::uint8_t* out, std::size_t sectorSize) const {
    const auto it = m_sectors.find(sector);
    if (it == m_sectors.end()) return false;
    const std::vector<std::uint8_t>& bytes = it->second;
    // Bytes kept at another sector size would under- or overfill the slot in `out`. A sector of
    // zeros has no stored size and fits whichever is asked for.
    if (!bytes.empty() && bytes.size() != sectorSize) return false;
    if (bytes.empty()) std::memset(out, 0, sectorSize);
    else std::memcpy(out, bytes.data(), sectorSize);
    return true;
}

void KeptSectors::Clear() {
    m_sectors.clear();
    m_bytes = 0;
    m_overflowed = false;
}

int KeptSectorsDevice::AllKept(void* buffer, std::int64_t firstSector, std::int64_t count) const {
    if (!buffer || count <= 0 || m_kept.Empty()) return 0;
    const std::size_t size = m_device->GetSectorSize();
    auto* out = static_cast<std::uint8_t*>(buffer);
    // Stops at the first sector not kept, so on 0 the buffer may already be partly overwritten.
    for (std::int64_t i = 0; i < count; ++i)
        if (!m_kept.CopyTo(firstSector + i, out + static_cast<std::size_t>(i) * size, size)) return 0;
    return 1;
}

int KeptSectorsDevice::ReadSectors(void* buffer, std::int64_t firstSector, std::int64_t count) {
    // Through the marked read: a disk that answers a sector it no longer
    // gives with zeros says which, and the kept ones fill them.
    SectorSpans unread;
    return ReadFilled(buffer, firstSector, count, &unread, StepOverUse::kPass, false);
}

int KeptSectorsDevice::ReadSectorsStrict(void* buffer, std::int64_t firstSector, std::int64_t count) {
    if (!m_device) return 0;
    if (m_device->ReadSectorsStrict(buffer, firstSector, count)) return 1;
    SectorSpans unread;
    // Strict means no zeros standing in for lost data: the filled read counts only when the kept
    // sectors covered every miss.
    return ReadFilled(buffer, firstSector, count, &unread, StepOverUse::kPass, false) && unread.empty();
}

int KeptSectorsDevice::ReadSectorsMarked(void* buffer, std::int64_t firstSector, std::int64_t count,
                                         SectorSpans* unread, StepOverUse use) {
    return ReadFilled(buffer, firstSector, count, unread, use, true);
}

int KeptSectorsDevice::ReadFilled(void* buffer, std::int64_t firstSector, std::int64_t count, SectorSpans* unread,
                                  StepOverUse use, bool partOfARefusal) {
    if (unread) unread->clear();
    SectorSpans missed;
    if (!m_device) return 0;
    int ok = m_device->ReadSectorsMarked(buffer, firstSector, count, &missed, use);
    if (!ok) {
        // Refused whole (a disk that stopped answering, a stop): what the scan
        // kept of it is all there is; a plain read has all of it or fails.
        if (!partOfARefusal) return AllKept(buffer, firstSector, count);
        // The refusal may be down to the request itself, so only one that lies inside the device
        // goes on to be filled.
        if (!buffer || count <= 0 || firstSector < 0 || firstSector + count > GetSectorCount()) return 0;
        std::memset(buffer, 0, static_cast<std::size_t>(count) * m_device->GetSectorSize());
        // The whole request now counts as missed, so the loop below fills it like any other
        // damaged read.
        missed = {SectorSpan{firstSector, firstSector + count}};
    }
    const std::size_t size = m_device->GetSectorSize();
    auto* out = static_cast<std::uint8_t*>(buffer);
    SectorSpans still;
    bool filled = false;
    for (const SectorSpan& span : missed)
        for (std::int64_t s = span.first; s < span.end; ++s) {
            // The slot is relative to the request: for a read from 1000, sector 1003 of 512 bytes
            // lands at byte 1536.
            if (m_kept.CopyTo(s, out + static_cast<std::size_t>(s - firstSector) * size, size)) filled = true;
            else AddUnreadSpan(&still, SectorSpan{s, s + 1});
        }
    // A refused read that no kept sector helped stays refused, with `unread` left empty; a single
    // kept sector is enough to answer 1 and list the rest.
    if (!ok && !filled) return 0;
    if (unread) *unread = std::move(still);
    return 1;
}
