/*
 * Translates between a partition's sector numbers and its parent's: a request is checked against
 * the partition's length, moved up by its first sector and passed on, and spans coming back are
 * moved down by the same amount. Plain reads are clipped at the partition's end, while strict and
 * marked reads refuse to cross it.
 */
#include "storage/CBasicPartitionDevice.h"

#include "storage/DamageMap.h"

#include <algorithm>
#include <cstring>

CBasicPartitionDevice::CBasicPartitionDevice(IStorageDevice* parent, std::int64_t firstSector,
                                             std::int64_t sectorCount)
    : m_parent(parent), m_firstSector(firstSector), m_sectorCount(sectorCount) {}

DamageMap* CBasicPartitionDevice::GetDamageMap() { return m_parent ? m_parent->GetDamageMap() : DamageMap::None(); }

std::uint32_t CBasicPartitionDevice::GetSectorSize() { return m_parent ? m_parent->GetSectorSize() : 512; }

int CBasicPartitionDevice::IsRangeInside(std::int64_t firstSector, std::int64_t count) const {
    // Count is compared with the whole length, not with what remains after firstSector: in 100
    // sectors, 20 from sector 90 pass. Callers must clip or refuse the overrun themselves.
    return firstSector >= 0 && firstSector < m_sectorCount && count >= 0 && count <= m_sectorCount ? 1 : 0;
}

int CBasicPartitionDevice::ReadSectors(void* buffer, std::int64_t firstSector, std::int64_t count) {
    if (!m_parent || !IsRangeInside(firstSector, count)) return 0;
    const std::int64_t n = std::min(count, m_sectorCount - firstSector);
    const int result = m_parent->ReadSectors(buffer, m_firstSector + firstSector, n);
    // In that example the parent reads 10 sectors and the last 10 are zeroed, whatever the parent
    // returned.
    if (n < count) {
        const std::int64_t sectorSize = m_parent->GetSectorSize();
        std::memset(static_cast<unsigned char*>(buffer) + n * sectorSize, 0,
                    static_cast<std::size_t>((count - n) * sectorSize));
    }
    return result;
}

int CBasicPartitionDevice::ReadSectorsStrict(void* buffer, std::int64_t firstSector, std::int64_t count) {
    // Subtracting, once firstSector is known to be inside, avoids the overflow that firstSector +
    // count could meet.
    if (!m_parent || !IsRangeInside(firstSector, count) || count > m_sectorCount - firstSector) return 0;
    return m_parent->ReadSectorsStrict(buffer, m_firstSector + firstSector, count);
}

SectorSpans CBasicPartitionDevice::GetKnownUnreadSectors() {
    SectorSpans mine;
    if (!m_parent) return mine;
    for (const SectorSpan& span : m_parent->GetKnownUnreadSectors()) {
        const std::int64_t from = std::max<std::int64_t>(span.first - m_firstSector, 0);
        const std::int64_t to = std::min<std::int64_t>(span.end - m_firstSector, m_sectorCount);
        AddUnreadSpan(&mine, SectorSpan{from, to});
    }
    return mine;
}

int CBasicPartitionDevice::ReadSectorsMarked(void* buffer, std::int64_t firstSector, std::int64_t count,
                                             SectorSpans* unread, StepOverUse use) {
    // Cleared before the checks, so a refused read leaves no spans from an earlier call.
    if (unread) unread->clear();
    if (!m_parent || !IsRangeInside(firstSector, count) || count > m_sectorCount - firstSector) return 0;
    const int result = m_parent->ReadSectorsMarked(buffer, m_firstSector + firstSector, count, unread, use);
    if (unread)
        for (SectorSpan& span : *unread) {
            span.first -= m_firstSector;
            span.end -= m_firstSector;
        }
    return result;
}

std::int64_t CBasicPartitionDevice::GetReadableSectorCount() {
    if (!m_parent) return 0;
    const std::int64_t parentEnd = m_parent->GetReadableSectorCount();
    // With first sector 100 and length 50, a parent readable to 120 gives 20, and one ending
    // before 100 gives 0.
    return std::clamp<std::int64_t>(parentEnd - m_firstSector, 0, m_sectorCount);
}
