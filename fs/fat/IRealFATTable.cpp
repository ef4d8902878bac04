#include "fs/fat/IRealFATTable.h"

#include "storage/IStorageDevice.h"

#include <algorithm>
#include <cstring>

IRealFATTable::IRealFATTable(IStorageDevice* device, std::uint64_t startSector, std::uint32_t fatSectors,
                             std::uint32_t entryDivisor, std::uint32_t minSectors512, std::uint32_t maxSectors512,
                             bool scaleBySectorSize)
    : m_device(device), m_startSector(startSector), m_fatSectors(fatSectors) {
    if (device) m_sectorSize = device->GetSectorSize();
    // A device that reports no sector size, one below 512 bytes or one above
    // 64 KiB gives no sound size limit (FAT12's limit does not scale with the
    // sector size): the copy is not loaded.
    if (m_sectorSize < 512 || m_sectorSize > 65536) return;
    const std::uint32_t e = scaleBySectorSize ? m_sectorSize / 512 : 1;
    if (fatSectors < minSectors512 / e || fatSectors > maxSectors512 / e) return;

    const std::uint64_t bytes = std::uint64_t{fatSectors} * m_sectorSize;
    m_entryCount = static_cast<std::uint32_t>(bytes / entryDivisor);
    m_table.assign(bytes, 0);
    Load(0);
}

int IRealFATTable::Load(std::uint64_t sectorOffset) {
    m_unread.clear();
    if (m_table.empty() || !m_device) return 0;
    const auto first = static_cast<std::int64_t>(m_startSector + sectorOffset);
    // Through the disk's map: a damaged area costs a few failing reads, and
    // what did not read is never taken for entries.
    SectorSpans unread;
    if (!m_device->ReadSectorsMarked(m_table.data(), first, m_fatSectors, &unread, StepOverUse::kRecords))
        unread = {SectorSpan{first, first + m_fatSectors}};
    for (const SectorSpan& span : unread) {
        const std::int64_t from = std::max(span.first, first), to = std::min(span.end, first + std::int64_t{m_fatSectors});
        for (std::int64_t s = from; s < to; ++s) {
            std::memset(m_table.data() + static_cast<std::size_t>(s - first) * m_sectorSize, 0, m_sectorSize);
            m_unread.push_back(static_cast<std::uint32_t>(s - first));
        }
    }
    return m_unread.empty() ? 1 : 0;
}

bool IRealFATTable::IsEntryUnread(std::uint32_t cluster) const {
    if (m_unread.empty()) return false;
    const std::size_t from = EntryOffset(cluster) / m_sectorSize;
    const std::size_t to = (EntryOffset(cluster) + EntryWidth() - 1) / m_sectorSize;
    const auto it = std::lower_bound(m_unread.begin(), m_unread.end(), from);
    return it != m_unread.end() && *it <= to;
}

void IRealFATTable::TakeUnreadSectorsFrom(const IRealFATTable& other) {
    if (other.m_table.size() != m_table.size() || other.m_sectorSize != m_sectorSize) return;
    std::vector<std::uint32_t> still;
    for (const std::uint32_t s : m_unread) {
        if (std::binary_search(other.m_unread.begin(), other.m_unread.end(), s)) {
            still.push_back(s);
            continue;
        }
        const std::size_t at = std::size_t{s} * m_sectorSize;
        std::memcpy(m_table.data() + at, other.m_table.data() + at, m_sectorSize);
    }
    m_unread = std::move(still);
}
