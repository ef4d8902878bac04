/*
 * Serves sector reads by copying from a byte vector whose size the constructor rounds up to whole
 * sectors. ReadSectors counts the call, checks the range, then asks the locked list of unreadable
 * ranges before it copies.
 */
#include "storage/CMemoryStorageDevice.h"

#include <cstring>

CMemoryStorageDevice::CMemoryStorageDevice(std::vector<std::uint8_t> bytes, std::uint32_t sectorSize)
    : m_bytes(std::move(bytes)), m_sectorSize(sectorSize == 0 ? 512 : sectorSize) {
    // With 1000 bytes and 512-byte sectors the tail is 488, so 24 zeros bring the size to 1024.
    if (const auto tail = m_bytes.size() % m_sectorSize) m_bytes.resize(m_bytes.size() + m_sectorSize - tail, 0);
}

std::int64_t CMemoryStorageDevice::GetSectorCount() {
    return static_cast<std::int64_t>(m_bytes.size() / m_sectorSize);
}

void CMemoryStorageDevice::SetUnreadable(std::int64_t first, std::int64_t count) {
    std::lock_guard guard(m_unreadableLock);
    m_unreadable.emplace_back(first, first + count);
}

bool CMemoryStorageDevice::TouchesUnreadable(std::int64_t first, std::int64_t count) {
    std::lock_guard guard(m_unreadableLock);
    for (const auto& [b, e] : m_unreadable)
        if (first < e && b < first + count) return true;
    return false;
}

int CMemoryStorageDevice::ReadSectors(void* buffer, std::int64_t firstSector, std::int64_t count) {
    ++m_readCalls;
    const std::int64_t total = GetSectorCount();
    // Comparing count with total - firstSector avoids a sum that could overflow; firstSector equal
    // to total passes only with count 0.
    if (!buffer || firstSector < 0 || count < 0 || firstSector > total || count > total - firstSector) return 0;
    if (count == 0) return 1;
    if (TouchesUnreadable(firstSector, count)) return 0;
    std::memcpy(buffer, m_bytes.data() + firstSector * m_sectorSize, static_cast<std::size_t>(count) * m_sectorSize);
    return 1;
}
