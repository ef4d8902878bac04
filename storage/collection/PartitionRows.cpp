/*
 * Makes list rows from partitions and dynamic volumes, passing over those without a device. Labels
 * and disk texts are cut here to limits no larger than the stored form's, so encoding a row
 * shortens neither further. The extents share ownership of the disks, which keeps them alive as
 * long as the row.
 */
#include "storage/collection/PartitionRows.h"

#include "platform/os/Text.h"
#include "storage/CDiskDevice.h"
#include "storage/IStorageDevice.h"
#include "storage/collection/DiskText.h"

void AddBasicPartitionEntries(const std::shared_ptr<CDiskDevice>& disk, const PartitionInfoList& partitions,
                              std::vector<PartitionEntry>& rows) {
    if (!disk) return;
    const bool usb = IsUsbDisk(*disk);
    // Flag and text are obtained once before the loop, so the disk is not queried again for each
    // partition.
    const std::string text = platform::CutUtf8(DescribeDisk(*disk), PartitionEntry::kBasicDiskTextBytes);
    for (const auto& p : partitions) {
        if (!p.device) continue;
        PartitionEntry row;
        row.device = p.device;
        row.fileSystemType = p.fileSystemType;
        row.label = platform::CutUtf8(p.label, PartitionEntry::kLabelBytes);
        row.mountPath = p.mountPath;
        row.usb = usb;
        row.extents.push_back({p.firstSector, p.device->GetSectorCount(), disk});
        row.diskText = text;
        rows.push_back(std::move(row));
    }
}

void DescribeVolumeMemberDisks(const DynamicVolumeInfo& volume, PartitionEntry& row) {
    std::string text;
    for (const auto& member : volume.members) {
        if (!member.disk) continue;
        // The limit applies to extents only; members beyond it still add their line to the text.
        if (row.extents.size() < PartitionEntry::kMaxExtents)
            row.extents.push_back({member.firstSector, member.length, member.disk});
        text += DescribeDisk(*member.disk);
        text += '\n';
    }
    // Drops the newline after the last line. Even empty descriptor texts give four spaces and a
    // newline, 5 bytes, so the test fails only when no member disk is present.
    if (text.size() > 2) text.pop_back();
    row.diskText = platform::CutUtf8(text, PartitionEntry::kDiskTextBytes);
}

void AddDynamicVolumeEntries(const std::vector<DynamicVolumeInfo>& volumes, std::vector<PartitionEntry>& rows) {
    for (const auto& volume : volumes) {
        if (!volume.device) continue;
        PartitionEntry row;
        row.dynamicVolume = true;
        row.device = volume.device;
        row.fileSystemType = volume.fileSystemType;
        row.label = platform::CutUtf8(volume.label, PartitionEntry::kLabelBytes);
        row.mountPath = volume.mountPath;
        DescribeVolumeMemberDisks(volume, row);
        rows.push_back(std::move(row));
    }
}
