/*
 * Opens disks by index and reports them as one group; indexes that do not open leave no gap, so a
 * list position is not a disk index.
 */
#include "storage/collection/PhysicalDiskCollection.h"

#include "platform/os/UsageReport.h"
#include "storage/CDiskDevice.h"
#include "storage/collection/DiskInventory.h"

DiskList CCollectAllPhysicalDisk::CollectAllPhysicalDisk(const PhysicalDiskOptions& options) {
    DiskList disks;
    for (int index = 0; index < kDiskIndexes; ++index) {
        auto disk = std::make_shared<CDiskDevice>(index, options.provider, options.stopped);
        if (disk->IsOpen()) disks.push_back(std::move(disk));
    }
    ReportInventory(disks, options);
    return disks;
}

void CCollectAllPhysicalDisk::ReportInventory(const DiskList& disks, const PhysicalDiskOptions& options) {
    if (disks.empty()) return;
    const auto records = BuildDiskInventory(disks);
    // Caps the count at the inventory's record count, even if more disks are in the list.
    const int count = static_cast<int>(std::min<std::size_t>(disks.size(), disk_inventory::kRecordCount));
    if (options.reportInventory)
        options.reportInventory(records.data(), count);
    else
        platform::SendUsageInventory(records.data(), count);
}
