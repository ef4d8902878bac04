#include "fs/fat/CDoubleFATTable.h"

#include "fs/fat/CFATTables.h"

std::uint32_t CDoubleFATTable::GetEntry(std::uint32_t cluster) const {
    if (m_first) return m_first->GetEntry(cluster);
    if (m_second) return m_second->GetEntry(cluster);
    return 0;
}

std::unique_ptr<CDoubleFATTable> CreateFATTable(IStorageDevice* device, std::uint64_t firstFatSector,
                                                std::int32_t fatType, std::uint32_t fatSectors, bool loadFirst,
                                                bool loadSecond) {
    std::unique_ptr<IRealFATTable> first, second;
    if (loadFirst) first = CreateRealFATTable(device, fatType, firstFatSector, fatSectors);
    if (loadSecond && !first)
        second = CreateRealFATTable(device, fatType, firstFatSector + std::uint64_t{fatSectors}, fatSectors);
    return std::make_unique<CDoubleFATTable>(std::move(first), std::move(second));
}

void DeleteFATTable(std::unique_ptr<CDoubleFATTable> table) { table.reset(); }
