// The partition section of a scan-result file: the scanned partition's entry
// and, for a partition of attached disks, the identity record of the disk of
// each extent, so that a loaded scan is matched only with the same partition
// on the same disks (or its disk-image set is opened again).
#pragma once

#include <optional>
#include <vector>

#include "app/scanresult/DiskIdentityRecord.h"
#include "storage/collection/PartitionEntry.h"

class IRSData;

class DeviceSerializer {
public:
    // Bound to an open scan-result file.
    explicit DeviceSerializer(IRSData& file) : file_(file) {}

    // Writes the section. Stream failures pass on as CRSException.
    void WritePartition(const PartitionEntry& entry);
    // Reads the section and returns the entry to scan: for a disk-image set
    // the stored entry on the reopened set; otherwise the first candidate
    // (of kind other than 2) equal to the stored one on the same disks.
    // Nothing when there is none.
    std::optional<PartitionEntry> ReadPartition(const std::vector<PartitionEntry>& candidates);

    // The extents in use (at most 32).
    static int CountExtents(const PartitionEntry& entry);
    // Same file system, dynamic flag, reserved word and extents; kind, label,
    // USB flag, disk text and devices do not count.
    static bool MatchPartition(const PartitionEntry& a, const PartitionEntry& b);
    // True when the entry has as many extents as records and each extent's
    // disk gives the same record now.
    static bool MatchExtentDisks(const std::vector<DiskIdentityRecord>& records, const PartitionEntry& entry);

private:
    void WriteExtentDisks(const PartitionEntry& entry);
    std::optional<PartitionEntry> FindOrOpenImagePartition(const PartitionEntry& stored);
    std::optional<PartitionEntry> FindPartitionByDisks(const PartitionEntry& stored,
                                                       const std::vector<PartitionEntry>& candidates);

    IRSData& file_;
};
