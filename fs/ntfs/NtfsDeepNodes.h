// Found-file nodes and tree items made from MFT records the NTFS deep search
// found anywhere on a device: with a rebuilt partition and the $MFT that holds
// the record, the record gets its number (from its place in that $MFT) and
// its attribute list is resolved; without them, the record's own header says
// what it can.
#pragma once

#include "engine/CFileNode.h"
#include "fs/ntfs/NtfsFileRecordItem.h"
#include "fs/ntfs/NtfsLayout.h"

#include <cstdint>
#include <memory>

class CNTFSMftRuns;
class CSearchedPartitionInfo;
class IStorageDevice;

// Where records are counted from: the partition's cluster base and size.
struct NtfsRecordPlace {
    std::int64_t clusterBase = 0;
    std::int32_t sectorsPerCluster = 0;
};

// The number of the record at `sector` inside the $MFT data of `mft` (two
// sectors per record); -1 when the sector lies outside it or between records.
std::int64_t NtfsRecordNumberAt(std::int64_t sector, const NtfsRecordPlace& place, const CNTFSMftRuns& mft);

// The item of a valid base record that is not a metadata file, with its
// properties (record number, attribute list and cluster size from `place` and
// `mft` when both are given); null otherwise. `record`: the disk form.
std::unique_ptr<CNTFSFileRecordItem> MakeNtfsRecordItem(ntfs::Bytes record, std::int64_t sector,
                                                        const NtfsRecordPlace* place, const CNTFSMftRuns* mft,
                                                        IStorageDevice* device);

// A node of the item: its properties (taken from the item), record sector,
// parent, and as ID its record number, or -10 for a reparse point.
FileNodePtr MakeNtfsItemNode(CNTFSFileRecordItem& item);

// Both steps at once: the node of a record, or null.
FileNodePtr CreateNodeFromFileRecord(ntfs::Bytes record, std::int64_t sector, const NtfsRecordPlace* place,
                                     const CNTFSMftRuns* mft, IStorageDevice* device);
