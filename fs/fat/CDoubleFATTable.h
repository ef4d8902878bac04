// The FAT lookup handed to the FAT searches: the first loaded copy answers,
// else the second, else every lookup answers 0 (free). A lookup whose entry
// lies in a sector no copy could read answers 0 too, and says so through
// IsEntryUnread: such a cluster is neither known free nor known in use.
#pragma once

#include "fs/fat/IRealFATTable.h"

#include <cstdint>
#include <memory>

class IFATTable {
public:
    virtual ~IFATTable() = default;
    virtual std::uint32_t GetEntry(std::uint32_t cluster) const = 0;
    // The entry did not read in any copy: what GetEntry answers is no answer.
    virtual bool IsEntryUnread(std::uint32_t /*cluster*/) const { return false; }
};

class CDoubleFATTable final : public IFATTable {
public:
    // `unread`: no copy answers because the copies did not read (every
    // entry is then unread), as opposed to copies that are not there.
    CDoubleFATTable(std::unique_ptr<IRealFATTable> first, std::unique_ptr<IRealFATTable> second, bool unread = false)
        : m_first(std::move(first)), m_second(std::move(second)), m_unread(unread) {}
    std::uint32_t GetEntry(std::uint32_t cluster) const override;
    bool IsEntryUnread(std::uint32_t cluster) const override;

    const IRealFATTable* GetFirst() const { return m_first.get(); }
    const IRealFATTable* GetSecond() const { return m_second.get(); }

private:
    std::unique_ptr<IRealFATTable> m_first;
    std::unique_ptr<IRealFATTable> m_second;
    bool m_unread;
};

// Loads the first copy when asked (loadFirst), and the second copy at
// firstFatSector + fatSectors when asked and there is no first copy. With
// `mendFromSecond` (the volume holds a second copy), sectors of the first
// copy that did not read are taken from the second copy where they read
// there. A copy whose sectors did not read in any copy answers them as
// unread; when no copy is left because of sectors that did not read, every
// entry is unread.
// `media` is the boot sector's media byte, which entry 0 of each copy
// repeats: a copy that does not is passed over for one that does; only when
// no plausible copy carries it is a copy with another media byte taken (the
// boot sector and its tables disagree, and nothing tells which is right).
std::unique_ptr<CDoubleFATTable> CreateFATTable(IStorageDevice* device, std::uint64_t firstFatSector,
                                                std::int32_t fatType, std::uint32_t fatSectors, bool loadFirst,
                                                bool loadSecond, bool mendFromSecond = false,
                                                FatMedia media = kAnyFatMedia);
void DeleteFATTable(std::unique_ptr<CDoubleFATTable> table);
