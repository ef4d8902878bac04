#include "engine/search/CRawFileStore.h"

#include <algorithm>
#include <ranges>

namespace {

// Start sector of a record, whether the list owns it or only points at it.
constexpr auto kStart = [](const auto& record) { return record->GetStartSector(); };

// The newest record of the sorted list (the later of equal starts last)
// that starts exactly at the sector.
template <typename List>
CRawFileInfo* FindIn(const List& byStart, std::int64_t sector) {
    auto it = std::ranges::upper_bound(byStart, sector, {}, kStart);
    if (it == byStart.begin() || kStart(*std::prev(it)) != sector) return nullptr;
    return &**std::prev(it);
}

}  // namespace

CRawFileStore::CRawFileStore(std::int64_t limit) : limit_(limit), iterator_(records_) {}

CRawFileStore::~CRawFileStore() = default;

std::size_t CRawFileStore::BucketOf(std::int64_t sector) {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(sector) >> 16) % kBucketCount);
}

CRawFileInfo* CRawFileStore::Add(std::unique_ptr<CRawFileInfo> record) {
    if (!record) return nullptr;
    if (GetCount() >= limit_) {
        leftOut_.Add(record->GetStartSector());
        return nullptr;
    }
    if (!records_.empty() && kStart(record) < kStart(records_.back())) inOrder_ = false;
    records_.push_back(std::move(record));
    sorted_.clear();
    return records_.back().get();
}

CRawFileInfo* CRawFileStore::FindByStartSector(std::int64_t sector) const {
    if (inOrder_) return FindIn(records_, sector);
    if (sorted_.empty()) {
        sorted_.reserve(records_.size());
        for (const auto& record : records_) sorted_.push_back(record.get());
        std::ranges::stable_sort(sorted_, {}, kStart);
    }
    return FindIn(sorted_, sector);
}
