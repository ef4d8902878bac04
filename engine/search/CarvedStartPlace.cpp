/*
 * Decides whether a carved file's start belongs in a given tree: the range test comes first, then
 * the in-use test, if there is one.
 */
#include "engine/search/CarvedStartPlace.h"

#include <algorithm>
#include <cstdint>

#include "engine/search/CClusterUseBitMap.h"
#include "engine/search/CSearchedPartitionInfo.h"
#include "storage/IStorageDevice.h"

std::int64_t InnerSectorScale(IStorageDevice* device) {
    IStorageDevice* inner = device ? device->GetInnerDevice() : nullptr;
    if (!inner || device->GetSectorSize() == 0) return 1;
    // Inner sectors of 4096 bytes over device sectors of 512 give 8; smaller inner sectors would
    // divide to 0, so 1 is the floor.
    return std::max<std::int64_t>(1, inner->GetSectorSize() / device->GetSectorSize());
}

bool InPartition(const CSearchedPartitionInfo* partition, std::int64_t sector) {
    if (!partition || partition->GetTotalSectors() <= 0) return true;
    std::int64_t end = 0;
    // A range whose end overflows is treated as running to the last possible sector.
    if (!partition->GetEndSector(&end)) end = INT64_MAX;
    return sector >= partition->GetStartSector() && sector < end;
}

bool ListsCarvedStart(const CSearchedPartitionInfo* partition, IIsClusterUsed* inUse, std::int64_t scale,
                      std::int64_t sector) {
    if (!InPartition(partition, sector)) return false;
    return !inUse || !inUse->IsClusterUsed(static_cast<std::uint64_t>(sector * scale));
}
