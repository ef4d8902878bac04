#include "engine/search/CRawFileStore.h"

#include <algorithm>

namespace {

bool StartsBefore(const CRawFileInfo* a, const CRawFileInfo* b) { return a->GetStartSector() < b->GetStartSector(); }

}  // namespace

CRawFileStore::CRawFileStore(std::int64_t limit) : limit_(limit), iterator_(records_) {}

CRawFileStore::~CRawFileStore() {
    for (CRawFileInfo* record : records_) delete record;
}

std::size_t CRawFileStore::BucketOf(std::int64_t sector) {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(sector) >> 16) % kBucketCount);
}

bool CRawFileStore::Add(CRawFileInfo* record) {
    if (!record) return false;
    if (GetCount() >= limit_) {
        if (leftOut_++ == 0) firstLeftOut_ = record->GetStartSector();
        delete record;
        return false;
    }
    if (!records_.empty() && StartsBefore(record, records_.back())) inOrder_ = false;
    records_.push_back(record);
    sorted_.clear();
    return true;
}

const std::vector<CRawFileInfo*>& CRawFileStore::ByStart() const {
    if (inOrder_) return records_;
    if (sorted_.empty()) {
        sorted_ = records_;
        std::stable_sort(sorted_.begin(), sorted_.end(), StartsBefore);
    }
    return sorted_;
}

CRawFileInfo* CRawFileStore::FindByStartSector(std::int64_t sector) const {
    const std::vector<CRawFileInfo*>& byStart = ByStart();
    auto it = std::upper_bound(byStart.begin(), byStart.end(), sector,
                               [](std::int64_t s, const CRawFileInfo* r) { return s < r->GetStartSector(); });
    if (it == byStart.begin()) return nullptr;
    --it;
    return (*it)->GetStartSector() == sector ? *it : nullptr;
}
