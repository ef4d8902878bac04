/*
 * Translates 512-byte sector numbers into native ones by m_ratio, the number of small sectors in a
 * native sector. Both public reads go through Read, which fetches one native sector at a time into
 * m_native and copies slices from it, so neighbouring small sectors cost one inner read. The lock
 * is held for the whole request because the buffer and its marker must change together.
 */
#include "storage/CSimulateStorageDevice.h"

#include <cstring>

CSimulateStorageDevice::CSimulateStorageDevice(IStorageDevice* inner) : m_inner(inner), m_ratio(1) {
    if (!m_inner) return;
    const std::uint32_t native = m_inner->GetSectorSize();
    // A native size of 4096 gives ratio 8; 520 gives 0, which the other methods take as an empty
    // view.
    m_ratio = (native >= 512 && native % 512 == 0) ? static_cast<std::int32_t>(native / 512) : 0;
    if (m_ratio > 0) m_native.resize(native);
}

std::int64_t CSimulateStorageDevice::GetSectorCount() {
    if (!m_inner || m_ratio == 0) return 0;
    return m_inner->GetSectorCount() * m_ratio;
}

SectorSpans CSimulateStorageDevice::GetKnownUnreadSectors() {
    SectorSpans spans;
    if (!m_inner || m_ratio == 0) return spans;
    for (const SectorSpan& span : m_inner->GetKnownUnreadSectors())
        spans.push_back({span.first * m_ratio, span.end * m_ratio});
    return spans;
}

int CSimulateStorageDevice::ReadSectors(void* buffer, std::int64_t firstSector, std::int64_t count) {
    return Read(buffer, firstSector, count, false);
}

int CSimulateStorageDevice::ReadSectorsStrict(void* buffer, std::int64_t firstSector, std::int64_t count) {
    return Read(buffer, firstSector, count, true);
}

int CSimulateStorageDevice::Read(void* buffer, std::int64_t firstSector, std::int64_t count, bool strict) {
    if (count == 0) return 1;
    if (!m_inner || m_ratio == 0 || !buffer || firstSector < 0 || count < 0) return 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::lock_guard guard(m_lock);
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t s = firstSector + i;
        const std::int64_t nativeSector = s / m_ratio;
        // A strictly read sector serves both kinds of read, an ordinary one only ordinary reads.
        // With ratio 8, marker 3 covers sectors 16 to 23.
        const bool held = m_bufferedMarker > 0 && (m_bufferedMarker - 1) * m_ratio <= s &&
                          s < m_bufferedMarker * m_ratio && (m_bufferedStrict || !strict);
        if (!held) {
            // Cleared first, since a failed read may leave m_native partly overwritten.
            m_bufferedMarker = 0;
            const int read = strict ? m_inner->ReadSectorsStrict(m_native.data(), nativeSector, 1)
                                    : m_inner->ReadSectors(m_native.data(), nativeSector, 1);
            if (!read) return 0;
            m_bufferedMarker = nativeSector + 1;
            m_bufferedStrict = strict;
        }
        // With ratio 8, sector 19 lies in native sector 2 at byte 3 * 512 = 1536.
        std::memcpy(out + i * 512, m_native.data() + (s % m_ratio) * 512, 512);
    }
    return 1;
}
