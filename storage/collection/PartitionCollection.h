// Collects every row the user can scan: the partitions of each basic disk and
// the dynamic volumes, each with file system, label and mount path, mounted
// ones first.
#pragma once

#include "storage/collection/DiskList.h"
#include "storage/collection/DynamicVolumeSource.h"
#include "storage/collection/MountPaths.h"
#include "storage/collection/PartitionEntry.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

struct PartitionCollectionOptions {
    std::filesystem::path procfs;                  // empty: the process's procfs root
    IDynamicVolumeSource* dynamicVolumes = nullptr;  // null: the disks' LDM databases
    // The device number of a whole disk by index; empty: the system catalogue's.
    std::function<std::optional<DeviceNumber>(int diskIndex)> wholeDiskNumber;
};

class CCollectBasicPartition {
public:
    // Each disk's partition table, in disk order, with mount paths.
    static void Collect(const DiskList& disks, std::vector<PartitionEntry>& rows, const PartitionCollectionOptions& options,
                        const MountTable& mounts);
};

class CCollectDynamicVolume {
public:
    static void Collect(const DiskList& disks, std::vector<PartitionEntry>& rows, IDynamicVolumeSource& source);
};

class CCollectAllBasicPartitionandDynamicVolume {
public:
    // Appends the basic partitions, then the dynamic volumes, then sorts;
    // nothing when no disk opened.
    static void CollectAllBasicPartitionandDynamicVolume(const DiskList& disks, std::vector<PartitionEntry>& rows,
                                                         const PartitionCollectionOptions& options = {});
    // The second half of it: appends the dynamic volumes of `disks` to the
    // basic partitions in `rows`, then sorts.
    static void AddDynamicVolumesAndSort(const DiskList& disks, std::vector<PartitionEntry>& rows,
                                         const PartitionCollectionOptions& options = {});
    // Mounted rows first in mount-path order, then the others in the order
    // they were collected.
    static void sort(std::vector<PartitionEntry>& rows);
};
