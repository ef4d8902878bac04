// The FAT lookup handed to the FAT searches: the first loaded copy answers,
// else the second, else every lookup answers 0 (free).
#pragma once

#include "fs/fat/IRealFATTable.h"

#include <cstdint>
#include <memory>

class IFATTable {
public:
    virtual ~IFATTable() = default;
    virtual std::uint32_t GetEntry(std::uint32_t cluster) const = 0;
};

class CDoubleFATTable final : public IFATTable {
public:
    CDoubleFATTable(std::unique_ptr<IRealFATTable> first, std::unique_ptr<IRealFATTable> second)
        : m_first(std::move(first)), m_second(std::move(second)) {}
    std::uint32_t GetEntry(std::uint32_t cluster) const override;

    const IRealFATTable* GetFirst() const { return m_first.get(); }
    const IRealFATTable* GetSecond() const { return m_second.get(); }

private:
    std::unique_ptr<IRealFATTable> m_first;
    std::unique_ptr<IRealFATTable> m_second;
};

// Loads the first copy when asked (loadFirst), and the second copy at
// firstFatSector + fatSectors when asked and there is no first copy.
std::unique_ptr<CDoubleFATTable> CreateFATTable(IStorageDevice* device, std::uint64_t firstFatSector,
                                                std::int32_t fatType, std::uint32_t fatSectors, bool loadFirst,
                                                bool loadSecond);
void DeleteFATTable(std::unique_ptr<CDoubleFATTable> table);
