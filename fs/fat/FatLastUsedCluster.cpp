/*
 * Finds where a candidate's data ends by loading the FAT its boot sector points to and searching
 * it from the highest cluster down for a non-zero entry. Candidates with no boot sector, no FAT
 * copy seen or unusable geometry are refused before the device is read.
 */
#include "fs/fat/FatLastUsedCluster.h"

#include "fs/fat/CDoubleFATTable.h"
#include "fs/fat/CFATDBR.h"
#include "fs/fat/CFATSearchedPartitionInfo.h"
#include "fs/fat/IRealFATTable.h"

#include <algorithm>

std::int64_t FatLastUsedSector(IStorageDevice* device, const CFATSearchedPartitionInfo& candidate) {
    using C = CFATSearchedPartitionInfo;
    const std::uint32_t flags = candidate.GetFlags();
    const bool boot = (flags & (C::kFat12Boot | C::kFat16Boot | C::kFat32Boot | C::kFat32BackupBoot)) != 0;
    const bool first = (flags & C::kFirstCopy) != 0, second = (flags & C::kSecondCopy) != 0;
    const std::int64_t spc = candidate.GetSectorsPerCluster(), base = candidate.GetClusterBaseSector();
    if (!device || !boot || !(first || second) || spc <= 0 || base <= 0 || candidate.GetStartSector() < 0 ||
        candidate.GetSectorsPerFAT() == 0 || !IsFatTypeCode(candidate.GetType()))
        return -1;
    const std::uint64_t firstFat = static_cast<std::uint64_t>(candidate.GetStartSector()) + candidate.GetReservedSectors();
    const auto fat = CreateFATTable(device, firstFat, FatTypeOf(candidate.GetType()), candidate.GetSectorsPerFAT(),
                                    first, second, false, candidate.GetMedia());
    const IRealFATTable* table = fat ? (fat->GetFirst() ? fat->GetFirst() : fat->GetSecond()) : nullptr;
    // Entries 0 and 1 stand for no cluster, so a table needs a third entry to describe one.
    if (!table || !table->IsLoaded() || table->GetEntryCount() < 3) return -1;
    // Cluster numbers run from 2 to the cluster count + 1, as far as the FAT holds entries.
    const std::uint64_t highest =
        std::min<std::uint64_t>(std::uint64_t{candidate.GetClusterCount()} + 1, table->GetEntryCount() - 1);
    // Left at 1 when no cluster is in use, which makes the result base - 1.
    std::uint64_t last = 1;
    for (std::uint64_t c = highest; c >= 2; --c)
        if (fat->GetEntry(static_cast<std::uint32_t>(c)) != 0) {
            last = c;
            break;
        }
    std::int64_t end = 0;
    // Cluster 2 starts at the base, so with last 5, 8 sectors per cluster and base 1000, end is 4
    // * 8 + 1000 = 1032 and the last sector is 1031.
    if (__builtin_mul_overflow(static_cast<std::int64_t>(last) - 1, spc, &end) || __builtin_add_overflow(end, base, &end))
        return -1;
    return end - 1;
}
