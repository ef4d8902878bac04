/*
 * Builds the partition list in stages that share one vector of rows: basic partitions disk by
 * disk, then dynamic volumes, then a sort over everything in it. The mount table is read once per
 * full collection and serves the basic partitions, while dynamic volumes bring their own mount
 * paths from their source. Options can replace the procfs root, the whole-disk lookup and the
 * volume source.
 */
#include "storage/collection/PartitionCollection.h"

#include "platform/os/BlockDeviceRoots.h"
#include "storage/CDiskDevice.h"
#include "storage/collection/ElapsedTimeTrace.h"
#include "storage/collection/PartitionRows.h"
#include "storage/collection/PartitionSort.h"
#include "storage/ldm/CLdmDatabase.h"
#include "storage/partitions/PartitionTable.h"

void CCollectBasicPartition::Collect(const DiskList& disks, std::vector<PartitionEntry>& rows,
                                     const PartitionCollectionOptions& options, const MountTable& mounts) {
    for (const auto& disk : disks) {
        if (!disk) continue;
        PartitionInfoList partitions;
        AnalyzePartitionTable(disk.get(), partitions);
        if (partitions.empty()) continue;
        const int index = disk->GetDiskNumber();
        std::optional<DeviceNumber> whole;
        // A disk with a negative number gets no whole-disk number, so its partition at sector 0
        // has a mount path only if a slice matches.
        if (index >= 0) whole = options.wholeDiskNumber ? options.wholeDiskNumber(index) : SystemWholeDiskNumber(index);
        // Has to run before the rows are made, because they copy the mount path from the
        // partition.
        AssignMountPaths(*disk, partitions, mounts, whole);
        AddBasicPartitionEntries(disk, partitions, rows);
    }
}

void CCollectDynamicVolume::Collect(const DiskList& disks, std::vector<PartitionEntry>& rows, IDynamicVolumeSource& source) {
    AddDynamicVolumeEntries(source.CollectDynamicVolumes(disks), rows);
}

void CCollectAllBasicPartitionandDynamicVolume::CollectAllBasicPartitionandDynamicVolume(
    const DiskList& disks, std::vector<PartitionEntry>& rows, const PartitionCollectionOptions& options) {
    ElapsedTimeTrace trace("CCollectAllBasicPartitionandDynamicVolume::CollectAllBasicPartitionandDynamicVolume");
    if (disks.empty()) return;
    const MountTable mounts =
        MountTable::Read(options.procfs.empty() ? platform::GetBlockDeviceRoots().procfs : options.procfs);
    CCollectBasicPartition::Collect(disks, rows, options, mounts);
    AddDynamicVolumesAndSort(disks, rows, options);
}

void CCollectAllBasicPartitionandDynamicVolume::AddDynamicVolumesAndSort(const DiskList& disks,
                                                                        std::vector<PartitionEntry>& rows,
                                                                        const PartitionCollectionOptions& options) {
    if (disks.empty()) return;
    CLdmDatabase ldm;
    CCollectDynamicVolume::Collect(disks, rows, options.dynamicVolumes ? *options.dynamicVolumes : ldm);
    // Sorts the whole vector, including rows that were in it before the call.
    sort(rows);
}

void CCollectAllBasicPartitionandDynamicVolume::sort(std::vector<PartitionEntry>& rows) {
    ElapsedTimeTrace trace("CCollectAllBasicPartitionandDynamicVolume::sort");
    SortPartitionEntries(rows);
}
