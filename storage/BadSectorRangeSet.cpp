/*
 * Keeps bad sectors as a map of half-open ranges keyed by their first sector. Add joins ranges
 * that overlap or touch and Remove cuts them, so stored ranges are non-empty, disjoint and in
 * ascending order. The lookups depend on this: only one range starting at or before a position can
 * hold it. m_lock guards the map, and m_empty lets queries on an empty set return without locking.
 */
#include "storage/BadSectorRangeSet.h"

#include <algorithm>
#include <cerrno>

std::uint32_t BadSectorRangeSet::Add(const BadSectorRange& range) {
    if (range.end <= range.first) return 0;
    CCriticalSectionGuard guard(&m_lock);
    try {
        BadSectorRange joined = range;
        // The range before may reach into this one or end where it starts.
        auto it = m_ranges.upper_bound(joined.first);
        if (it != m_ranges.begin() && std::prev(it)->second.end >= joined.first) --it;
        // With 10-20 and 30-40 stored, adding 20-30 begins at the first range, takes in both and
        // stores 10-40.
        while (it != m_ranges.end() && it->second.first <= joined.end) {
            joined.first = std::min(joined.first, it->second.first);
            joined.end = std::max(joined.end, it->second.end);
            it = m_ranges.erase(it);
        }
        m_ranges.emplace(joined.first, joined);
        ++m_changes;
    } catch (...) {
        return ENOMEM;
    }
    m_empty.store(false);
    return 0;
}

bool BadSectorRangeSet::FindOverlap(std::int64_t first, std::int64_t end) {
    return !m_empty.load() && CountInside(first, end) > 0;
}

std::int64_t BadSectorRangeSet::CountInside(std::int64_t first, std::int64_t end) {
    if (m_empty.load() || end <= first) return 0;
    CCriticalSectionGuard guard(&m_lock);
    auto it = m_ranges.upper_bound(first);
    // The range before may start earlier and still reach past `first`. If it ends sooner, b is not
    // above a and it adds nothing. With 10-20 and 30-40 stored, the span 15-35 counts 5 + 5 = 10.
    if (it != m_ranges.begin()) --it;
    std::int64_t n = 0;
    for (; it != m_ranges.end() && it->second.first < end; ++it) {
        const std::int64_t a = std::max(first, it->second.first), b = std::min(end, it->second.end);
        if (b > a) n += b - a;
    }
    return n;
}

void BadSectorRangeSet::Remove(std::int64_t first, std::int64_t end) {
    if (m_empty.load() || end <= first) return;
    CCriticalSectionGuard guard(&m_lock);
    auto it = m_ranges.upper_bound(first);
    if (it != m_ranges.begin()) --it;
    std::vector<BadSectorRange> keep;
    while (it != m_ranges.end() && it->second.first < end) {
        const BadSectorRange r = it->second;
        if (r.end <= first) {
            ++it;
            continue;
        }
        it = m_ranges.erase(it);
        ++m_changes;
        // Removing 12-15 from 10-20 keeps 10-12 and 15-20; the pieces go back into the map after
        // the walk.
        if (r.first < first) keep.push_back({r.first, first});
        if (r.end > end) keep.push_back({end, r.end});
    }
    for (const BadSectorRange& r : keep) m_ranges.emplace(r.first, r);
    m_empty.store(m_ranges.empty());
}

std::optional<BadSectorRange> BadSectorRangeSet::RangeHolding(std::int64_t sector) {
    if (m_empty.load()) return std::nullopt;
    CCriticalSectionGuard guard(&m_lock);
    auto it = m_ranges.upper_bound(sector);
    if (it == m_ranges.begin()) return std::nullopt;
    --it;
    if (it->second.end <= sector) return std::nullopt;
    return it->second;
}

// A good sector comes back unchanged, so a result above `sector` means it is bad.
std::int64_t BadSectorRangeSet::RunEndAt(std::int64_t sector) {
    const auto range = RangeHolding(sector);
    return range ? range->end : sector;
}

// Gives the first bad sector of the span, or `end` when there is none. With 10-20 stored, 5-30
// gives 10, 12-30 gives 12 and 20-30 gives 30.
std::int64_t BadSectorRangeSet::NextInside(std::int64_t first, std::int64_t end) {
    if (m_empty.load() || end <= first) return end;
    CCriticalSectionGuard guard(&m_lock);
    auto it = m_ranges.upper_bound(first);
    if (it != m_ranges.begin() && std::prev(it)->second.end > first) return first;
    return it != m_ranges.end() && it->second.first < end ? it->second.first : end;
}

void BadSectorRangeSet::Clear() {
    CCriticalSectionGuard guard(&m_lock);
    m_ranges.clear();
    ++m_changes;
    m_empty.store(true);
}

// Returns a copy made under the lock; later changes to the set do not show in it.
std::vector<BadSectorRange> BadSectorRangeSet::Ranges() {
    CCriticalSectionGuard guard(&m_lock);
    std::vector<BadSectorRange> out;
    for (const auto& [key, r] : m_ranges) out.push_back(r);
    return out;
}

std::int64_t BadSectorRangeSet::SectorCount() {
    CCriticalSectionGuard guard(&m_lock);
    std::int64_t n = 0;
    for (const auto& [key, r] : m_ranges) n += r.end - r.first;
    return n;
}
