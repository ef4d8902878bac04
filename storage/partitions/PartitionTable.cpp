/*
 * Reads sector 0 twice, once for each check, and hands the disk to the GPT or the MBR reader; a
 * sector that cannot be read fails both checks, so the MBR reader gets that disk.
 */
#include "storage/partitions/PartitionTable.h"

#include "storage/IStorageDevice.h"
#include "storage/partitions/GptPartitions.h"
#include "storage/partitions/MbrPartitions.h"
#include "storage/partitions/PartitionRecords.h"

bool HasDynamicMbrEntry(IStorageDevice* disk) {
    const auto sector = partitions::ReadDiskSectors(disk, 0, 1);
    if (!sector) return false;
    for (int i = 0; i < mbr::kEntryCount; ++i)
        if (mbr::ReadEntry(*sector, i).type == mbr::kTypeDynamicDisk) return true;
    return false;
}

bool IsProtectiveMbr(IStorageDevice* disk) {
    const auto sector = partitions::ReadDiskSectors(disk, 0, 1);
    return sector && mbr::HasSignature(*sector) && mbr::ReadEntry(*sector, 0).type == mbr::kTypeProtectiveGpt;
}

int AnalyzePartitionTable(IStorageDevice* disk, PartitionInfoList& list) {
    if (!disk) return static_cast<int>(list.size());
    // This answer stands even when list already holds records, so here it is not the list's size.
    if (HasDynamicMbrEntry(disk)) return 0;
    if (IsProtectiveMbr(disk))
        ReadGptPartitions(disk, list);
    else
        ReadMbrPartitions(disk, list);
    return static_cast<int>(list.size());
}
