// The stretches of a disk known to be unreadable, each a first sector and an
// end (exclusive). Reads that overlap one are answered with zeros, no I/O.
#pragma once

#include "storage/CriticalSection.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

struct BadSectorRange {
    std::int64_t first = 0;
    std::int64_t end = 0;  // first sector past the range
};

class BadSectorRangeSet {
public:
    // Keeps the range under its first sector; a range already stored under
    // that sector stays and the new one is dropped. 0 on success.
    std::uint32_t Add(const BadSectorRange& range);
    // True when [first, end) shares a sector with a stored range.
    bool FindOverlap(std::int64_t first, std::int64_t end);
    void Clear();

    std::vector<BadSectorRange> Ranges();

    // Bytes per sector of the disk's raw reads: 512 until the disk knows better.
    std::uint32_t GetSectorSize() const { return m_sectorSize.load(); }
    void SetSectorSize(std::uint32_t size) { m_sectorSize.store(size); }

private:
    CCriticalSectionLock m_lock;
    std::map<std::int64_t, BadSectorRange> m_ranges;
    std::atomic<bool> m_empty{true};
    std::atomic<std::uint32_t> m_sectorSize{512};
};
