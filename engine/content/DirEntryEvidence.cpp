/*
 * Turns directory entries met in a scan into records of type, first cluster and entry sector, then
 * tests them against a candidate partition. Adding drops an entry whose name gives no type or
 * whose numbers are negative. The count maps each record's cluster through the partition's
 * geometry and asks the store for a carved file of the same type there. It relies on records
 * having been added in ascending order of entry sector.
 */
#include "engine/content/DirEntryEvidence.h"

#include "engine/search/CRawFileStore.h"
#include "engine/search/CSearchedPartitionInfo.h"

bool DirEntryEvidence::Set(int typeId, std::int64_t firstCluster, std::int64_t entrySector) {
    if (typeId == 0 || firstCluster < 0 || entrySector < 0) return false;
    // The name look-up answers at most 16 bits, so the cast loses nothing.
    typeId_ = static_cast<std::uint16_t>(typeId);
    firstCluster_ = firstCluster;
    entrySector_ = entrySector;
    return true;
}

bool DirEntryEvidence::SetFromFileNameW(const FileTypeIdLookup& lookup, const char16_t* name, std::uint8_t length,
                                        std::int64_t firstCluster, std::int64_t entrySector) {
    return Set(lookup.FromName(name, length), firstCluster, entrySector);
}

bool DirEntryEvidence::SetFromFileNameA(const FileTypeIdLookup& lookup, const char* name, int length,
                                        std::int64_t firstCluster, std::int64_t entrySector) {
    return Set(lookup.FromName(name, length), firstCluster, entrySector);
}

void DirEntryEvidenceList::AddWide(const char16_t* name, std::uint8_t length, std::int64_t cluster,
                                   std::int64_t sector) {
    DirEntryEvidence record;
    if (record.SetFromFileNameW(lookup_, name, length, cluster, sector)) records_.push_back(record);
}

void DirEntryEvidenceList::AddNarrow(const char* name, int length, std::int64_t cluster, std::int64_t sector) {
    DirEntryEvidence record;
    if (record.SetFromFileNameA(lookup_, name, length, cluster, sector)) records_.push_back(record);
}

std::int64_t DirEntryEvidenceList::CountTypeMatches(const CRawFileStore& store,
                                                    CSearchedPartitionInfo& partition) const {
    const std::int64_t base = partition.GetClusterBaseSector();
    const std::int64_t spc = partition.GetSectorsPerCluster();
    const std::int64_t total = partition.GetTotalSectors();
    std::int64_t end = 0;
    if (spc <= 0 || total <= 0 || __builtin_add_overflow(base, total, &end)) return 0;
    std::int64_t matches = 0;
    for (const DirEntryEvidence& r : records_) {
        if (r.GetEntrySector() < base) continue;
        // Later records lie further on, so the loop can end here; one added out of order would
        // hide those behind it.
        if (r.GetEntrySector() >= end) break;
        std::int64_t dataSector = 0;
        // With base 1000 and 8 sectors per cluster, cluster 5 gives sector 1040. A product or sum
        // that overflows drops only this record.
        if (__builtin_mul_overflow(r.GetFirstCluster(), spc, &dataSector) ||
            __builtin_add_overflow(dataSector, base, &dataSector) || dataSector < base || dataSector >= end)
            continue;
        const CRawFileInfo* carved = store.FindByStartSector(dataSector);
        if (carved && carved->GetTypeId() == r.GetTypeId()) ++matches;
    }
    // Added to the partition's count, not set, so a repeated call counts the same records again.
    partition.typeMatchCount += matches;
    return matches;
}
