// Opens the disks of one enumeration and reports their inventory to the
// usage-report library.
#pragma once

#include "storage/collection/DiskList.h"

#include <functional>

class IDiskProvider;

struct PhysicalDiskOptions {
    IDiskProvider* provider = nullptr;  // null: the system's disks (or QUARVELTON_DISK_IMAGES)
    // Receives the inventory records and the number of opened disks; empty:
    // the usage-report library (a no-op when it is absent).
    std::function<void(const void* records, int count)> reportInventory;
    // When set, a stop of the reads the disks' opening makes: a disk silent
    // from its first read is not waited for past it.
    std::function<bool()> stopped;
};

class CCollectAllPhysicalDisk {
public:
    static constexpr int kDiskIndexes = 32;

    // Tries disk indexes 0..31 in order and keeps those that open. When at
    // least one opened, their inventory is reported once.
    static DiskList CollectAllPhysicalDisk(const PhysicalDiskOptions& options = {});
    // Reports the inventory of `disks` (opened, in index order) as the
    // collection does; nothing for an empty list.
    static void ReportInventory(const DiskList& disks, const PhysicalDiskOptions& options);
};
