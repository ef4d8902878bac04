// The deep scan's store of carved files: every record in insertion order,
// and an index by start sector in 4096 buckets so that a directory entry can
// ask whether a carved file starts where its data should. Owns its records.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/search/CRawFileInfo.h"
#include "engine/search/IIterator.h"

class CRawFileStore {
public:
    static constexpr std::size_t kBucketCount = 4096;

    CRawFileStore();
    CRawFileStore(const CRawFileStore&) = delete;
    CRawFileStore& operator=(const CRawFileStore&) = delete;
    // Deletes every record.
    ~CRawFileStore();

    // Takes ownership. A later record with the same start sector replaces the
    // earlier one in the index; the list keeps both. Null is ignored.
    void Add(CRawFileInfo* record);
    // The record that starts exactly at the sector (the newest one), or null.
    CRawFileInfo* FindByStartSector(std::int64_t sector) const;
    // The store's one iterator over all records in insertion order; call
    // First before a walk. One walk at a time.
    IIterator<CRawFileInfo*>* GetIterator() { return &iterator_; }
    std::int64_t GetCount() const { return static_cast<std::int64_t>(records_.size()); }

    // Bucket of a start sector: (sector >> 16) mod 4096.
    static std::size_t BucketOf(std::int64_t sector);

private:
    std::vector<CRawFileInfo*> records_;
    std::vector<std::map<std::int64_t, CRawFileInfo*>> buckets_;
    ListIterator<CRawFileInfo*> iterator_;
};
