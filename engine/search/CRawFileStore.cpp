#include "engine/search/CRawFileStore.h"

CRawFileStore::CRawFileStore() : buckets_(kBucketCount), iterator_(records_) {}

CRawFileStore::~CRawFileStore() {
    for (CRawFileInfo* record : records_) delete record;
}

std::size_t CRawFileStore::BucketOf(std::int64_t sector) {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(sector) >> 16) % kBucketCount);
}

void CRawFileStore::Add(CRawFileInfo* record) {
    if (!record) return;
    records_.push_back(record);
    buckets_[BucketOf(record->GetStartSector())][record->GetStartSector()] = record;
}

CRawFileInfo* CRawFileStore::FindByStartSector(std::int64_t sector) const {
    const auto& bucket = buckets_[BucketOf(sector)];
    auto it = bucket.find(sector);
    return it == bucket.end() ? nullptr : it->second;
}
