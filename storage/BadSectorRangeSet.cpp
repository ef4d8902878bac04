#include "storage/BadSectorRangeSet.h"

#include <cerrno>

std::uint32_t BadSectorRangeSet::Add(const BadSectorRange& range) {
    CCriticalSectionGuard guard(&m_lock);
    try {
        m_ranges.emplace(range.first, range);
    } catch (...) {
        return ENOMEM;
    }
    m_empty.store(false);
    return 0;
}

bool BadSectorRangeSet::FindOverlap(std::int64_t first, std::int64_t end) {
    if (m_empty.load()) return false;
    CCriticalSectionGuard guard(&m_lock);
    // A range that starts before `first` may still reach into it, so the walk
    // starts at the lowest key and stops once the keys reach `end`.
    for (const auto& [key, r] : m_ranges) {
        if (key >= end) break;
        if (r.end > first) return true;
    }
    return false;
}

void BadSectorRangeSet::Clear() {
    CCriticalSectionGuard guard(&m_lock);
    m_ranges.clear();
    m_empty.store(true);
}

std::vector<BadSectorRange> BadSectorRangeSet::Ranges() {
    CCriticalSectionGuard guard(&m_lock);
    std::vector<BadSectorRange> out;
    for (const auto& [key, r] : m_ranges) out.push_back(r);
    return out;
}
