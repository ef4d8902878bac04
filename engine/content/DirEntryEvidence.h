// Evidence from directory entries seen anywhere on a disk during a deep scan:
// the file type an entry's name promises and the cluster where its data should
// start. Counted against a candidate partition, the promises the signature
// carving confirms at the right place speak for that partition.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/content/FileTypeIdLookup.h"

class CRawFileStore;
class CSearchedPartitionInfo;

class DirEntryEvidence {
public:
    // Takes the type from the name's extension through the look-up; false
    // (nothing changed) for an unknown type, a negative cluster or a negative
    // sector.
    bool SetFromFileNameW(const FileTypeIdLookup& lookup, const char16_t* name, std::uint8_t length,
                          std::int64_t firstCluster, std::int64_t entrySector);
    bool SetFromFileNameA(const FileTypeIdLookup& lookup, const char* name, int length, std::int64_t firstCluster,
                          std::int64_t entrySector);

    std::uint16_t GetTypeId() const { return typeId_; }
    std::int64_t GetFirstCluster() const { return firstCluster_; }
    std::int64_t GetEntrySector() const { return entrySector_; }

private:
    bool Set(int typeId, std::int64_t firstCluster, std::int64_t entrySector);

    std::uint16_t typeId_ = 0;
    std::int64_t firstCluster_ = -1;
    std::int64_t entrySector_ = -1;
};

// Records in the order added, which is the order of their entry sectors.
class DirEntryEvidenceList {
public:
    // The scan's look-up of types by name (none by default: nothing is recorded).
    void SetLookup(const FileTypeIdLookup& lookup) { lookup_ = lookup; }
    void Add(const DirEntryEvidence& record) { records_.push_back(record); }
    void AddWide(const char16_t* name, std::uint8_t length, std::int64_t cluster, std::int64_t sector);
    void AddNarrow(const char* name, int length, std::int64_t cluster, std::int64_t sector);
    void Clear() { records_.clear(); }
    const std::vector<DirEntryEvidence>& Records() const { return records_; }

    // For each record inside the partition whose data sector is where a carved
    // file of the same type starts, the partition's type-match count rises by
    // one. Returns the matches found.
    std::int64_t CountTypeMatches(const CRawFileStore& store, CSearchedPartitionInfo& partition) const;

private:
    FileTypeIdLookup lookup_;
    std::vector<DirEntryEvidence> records_;
};
