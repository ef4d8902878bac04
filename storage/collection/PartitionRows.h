// Turns the partitions of a basic disk and the dynamic volumes into rows of
// the partition list.
#pragma once

#include "storage/collection/DynamicVolumeSource.h"
#include "storage/collection/PartitionEntry.h"
#include "storage/partitions/PartitionInfo.h"

#include <memory>
#include <vector>

class CDiskDevice;

// One basic row per partition that has a device, in list order: extent 0 on
// the disk, the USB flag and the disk's text (at most 49 bytes).
void AddBasicPartitionEntries(const std::shared_ptr<CDiskDevice>& disk, const PartitionInfoList& partitions,
                              std::vector<PartitionEntry>& rows);

// One dynamic row per volume that has a device, in list order; never USB.
void AddDynamicVolumeEntries(const std::vector<DynamicVolumeInfo>& volumes, std::vector<PartitionEntry>& rows);

// The row's extents (one per member on a present disk, at most 32) and its
// text: one line per such member, joined by newlines, at most 511 bytes.
void DescribeVolumeMemberDisks(const DynamicVolumeInfo& volume, PartitionEntry& row);
