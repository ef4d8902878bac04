#include "fs/fat/CDoubleFATTable.h"

#include "fs/fat/CFATTables.h"

#include <span>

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

namespace {
// `copy` is there and passes with `media`.
bool Plausible(IRealFATTable* copy, FatMedia media) {
    if (!copy) return false;
    copy->ExpectMedia(media);
    return copy->IsValid();
}
}  // namespace

std::unique_ptr<CDoubleFATTable> CreateFATTable(IStorageDevice* device, std::uint64_t firstFatSector,
                                                std::int32_t fatType, std::uint32_t fatSectors, bool loadFirst,
                                                bool loadSecond, bool mendFromSecond, FatMedia media) {
    const std::uint64_t secondFatSector = firstFatSector + std::uint64_t{fatSectors};
    std::unique_ptr<IRealFATTable> first = loadFirst ? MakeRealFATTable(device, fatType, firstFatSector, fatSectors)
                                                     : nullptr;
    // Read once, only when a lookup or a mend needs it.
    std::unique_ptr<IRealFATTable> second;
    bool secondRead = false;
    const auto secondCopy = [&]() -> IRealFATTable* {
        if (!secondRead) second = MakeRealFATTable(device, fatType, secondFatSector, fatSectors);
        secondRead = true;
        return second.get();
    };
    // The boot sector's media byte first; any media byte only when no copy carries it.
    const FatMedia rules[] = {media, kAnyFatMedia};
    for (const FatMedia rule : std::span(rules, media ? 2 : 1)) {
        if (first && first->UnreadSectorCount() > 0 && mendFromSecond) {
            // Only a plausible copy lends its sectors.
            if (IRealFATTable* other = secondCopy(); Plausible(other, rule)) first->TakeUnreadSectorsFrom(*other);
        }
        if (Plausible(first.get(), rule)) return std::make_unique<CDoubleFATTable>(std::move(first), nullptr);
        if (loadSecond && Plausible(secondCopy(), rule))
            return std::make_unique<CDoubleFATTable>(nullptr, std::move(second));
    }
    const bool unread = (first && first->UnreadSectorCount() > 0) ||
                        (loadSecond && second && second->UnreadSectorCount() > 0);
    return std::make_unique<CDoubleFATTable>(nullptr, nullptr, unread);
}

void DeleteFATTable(std::unique_ptr<CDoubleFATTable> table) { table.reset(); }
