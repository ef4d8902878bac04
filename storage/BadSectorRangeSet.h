// Sectors of a disk (those whose own read failed, or those a read stepped
// over), kept as ranges of a first
// sector and an end (exclusive); ranges that meet are joined.
#pragma once

#include "storage/CriticalSection.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

struct BadSectorRange {
    std::int64_t first = 0;
    std::int64_t end = 0;  // first sector past the range
};

class BadSectorRangeSet {
public:
    // Adds the range, joined with any stored range it overlaps or touches.
    // 0 on success.
    std::uint32_t Add(const BadSectorRange& range);
    // True when [first, end) shares a sector with a stored range.
    bool FindOverlap(std::int64_t first, std::int64_t end);
    // Stored sectors inside [first, end).
    std::int64_t CountInside(std::int64_t first, std::int64_t end);
    // Takes [first, end) out of the stored ranges.
    void Remove(std::int64_t first, std::int64_t end);
    // The stored range holding `sector`, if one does.
    std::optional<BadSectorRange> RangeHolding(std::int64_t sector);
    // The end of the stored range holding `sector`; `sector` itself when none does.
    std::int64_t RunEndAt(std::int64_t sector);
    // The first stored sector in [first, end); `end` when there is none.
    std::int64_t NextInside(std::int64_t first, std::int64_t end);
    void Clear();

    std::vector<BadSectorRange> Ranges();
    // A count that grows with every change of the stored ranges.
    std::uint64_t Changes() const { return m_changes.load(); }
    // Sectors of all stored ranges.
    std::int64_t SectorCount();
    // Whether no sector is stored: without the lock, cheap enough for every read.
    bool Empty() const { return m_empty.load(); }

    // Bytes per sector of the disk's raw reads: 512 until the disk knows better.
    std::uint32_t GetSectorSize() const { return m_sectorSize.load(); }
    void SetSectorSize(std::uint32_t size) { m_sectorSize.store(size); }

private:
    CCriticalSectionLock m_lock;
    std::map<std::int64_t, BadSectorRange> m_ranges;  // by first sector, never overlapping
    std::atomic<bool> m_empty{true};
    std::atomic<std::uint64_t> m_changes{0};
    std::atomic<std::uint32_t> m_sectorSize{512};
};
