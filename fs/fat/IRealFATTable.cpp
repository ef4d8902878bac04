#include "fs/fat/IRealFATTable.h"

#include "storage/IStorageDevice.h"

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
    if (m_table.empty() || !m_device) return 0;
    return m_device->ReadSectors(m_table.data(), static_cast<std::int64_t>(m_startSector + sectorOffset),
                                 m_fatSectors);
}
