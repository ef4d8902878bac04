// The deep scan's store of carved files: every record in insertion order,
// found by start sector so that a directory entry can ask whether a carved
// file starts where its data should. Owns its records. The signature search
// adds them in rising sector order, so the list is its own index (a binary
// search, no memory per record beyond the list); records added out of order
// are looked up through a sorted copy of the list made when it is asked.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/search/CRawFileInfo.h"
#include "engine/search/IIterator.h"
#include "engine/search/LeftOutStarts.h"

class CRawFileStore {
public:
    static constexpr std::size_t kBucketCount = 4096;
    static constexpr std::int64_t kDefaultLimit = 4000000;

    // Keeps at most `limit` records (a scan sets its context's limit before
    // the first record).
    explicit CRawFileStore(std::int64_t limit = kDefaultLimit);
    CRawFileStore(const CRawFileStore&) = delete;
    CRawFileStore& operator=(const CRawFileStore&) = delete;
    ~CRawFileStore();

    // Keeps the record and answers it. A later record with the same start
    // sector replaces the earlier one in the index; the list keeps both. Null
    // is ignored. Once the store holds its limit of records, a record is
    // dropped and counted as left out instead, and null is answered.
    CRawFileInfo* Add(std::unique_ptr<CRawFileInfo> record);
    // Records kept at most.
    void SetLimit(std::int64_t records) { limit_ = records; }
    // Records left out at the limit, and the start sector of the first.
    std::int64_t GetLeftOut() const { return leftOut_.Count(); }
    std::int64_t GetFirstLeftOutSector() const { return leftOut_.First(); }
    // Whether the search found any file, kept or left out: a carved-file
    // tree is made even over no kept record, to weigh those left out.
    bool FoundAny() const { return GetCount() > 0 || GetLeftOut() > 0; }
    // Their starts, for the carved-file trees to weigh.
    LeftOutStarts& LeftOut() { return leftOut_; }
    const LeftOutStarts& LeftOut() const { return leftOut_; }
    // The record that starts exactly at the sector (the newest one), or null.
    CRawFileInfo* FindByStartSector(std::int64_t sector) const;
    // The store's one iterator over all records in insertion order; call
    // First before a walk. One walk at a time.
    IIterator<CRawFileInfo*>* GetIterator() { return &iterator_; }
    std::int64_t GetCount() const { return static_cast<std::int64_t>(records_.size()); }

    // Bucket of a start sector, (sector >> 16) mod 4096, as saved scans and
    // older stores counted them.
    static std::size_t BucketOf(std::int64_t sector);

private:
    std::vector<std::unique_ptr<CRawFileInfo>> records_;
    std::int64_t limit_;
    LeftOutStarts leftOut_;
    bool inOrder_ = true;
    mutable std::vector<CRawFileInfo*> sorted_;  // made when asked while !inOrder_
    ListIterator<CRawFileInfo*, std::unique_ptr<CRawFileInfo>> iterator_;
};
