#include "fs/fat/CDoubleFATTable.h"

#include "fs/fat/CFATTables.h"

std::uint32_t CDoubleFATTable::GetEntry(std::uint32_t cluster) const {
    // Part of an entry that did not read is no answer.
    if (m_first) return m_first->IsEntryUnread(cluster) ? 0 : m_first->GetEntry(cluster);
    if (m_second) return m_second->IsEntryUnread(cluster) ? 0 : m_second->GetEntry(cluster);
    return 0;
}

bool CDoubleFATTable::IsEntryUnread(std::uint32_t cluster) const {
    if (m_first) return m_first->IsEntryUnread(cluster);
    if (m_second) return m_second->IsEntryUnread(cluster);
    return m_unread;
}

std::unique_ptr<CDoubleFATTable> CreateFATTable(IStorageDevice* device, std::uint64_t firstFatSector,
                                                std::int32_t fatType, std::uint32_t fatSectors, bool loadFirst,
                                                bool loadSecond, bool mendFromSecond) {
    const std::uint64_t secondFatSector = firstFatSector + std::uint64_t{fatSectors};
    std::unique_ptr<IRealFATTable> first, second;
    bool unread = false;
    if (loadFirst) {
        first = MakeRealFATTable(device, fatType, firstFatSector, fatSectors);
        if (first && first->UnreadSectorCount() > 0 && mendFromSecond) {
            // Only a plausible copy lends its sectors.
            if (const auto other = CreateRealFATTable(device, fatType, secondFatSector, fatSectors))
                first->TakeUnreadSectorsFrom(*other);
        }
        if (first && !first->IsValid()) {
            unread = first->UnreadSectorCount() > 0;
            first.reset();
        }
    }
    if (loadSecond && !first) {
        second = MakeRealFATTable(device, fatType, secondFatSector, fatSectors);
        if (second && !second->IsValid()) {
            unread = unread || second->UnreadSectorCount() > 0;
            second.reset();
        }
    }
    if (first || second) unread = false;
    return std::make_unique<CDoubleFATTable>(std::move(first), std::move(second), unread);
}

void DeleteFATTable(std::unique_ptr<CDoubleFATTable> table) { table.reset(); }
