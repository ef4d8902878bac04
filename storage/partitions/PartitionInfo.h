// One partition found in the partition table of a basic disk, before it
// becomes a row of the partition list.
#pragma once

#include "storage/volumes/FileSystemTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IStorageDevice;

struct PartitionInfo {
    std::int64_t firstSector = 0;  // absolute sector on the disk
    std::int64_t sectorCount = 0;
    std::string label;             // from the volume analyser, at most 99 bytes
    std::string mountPath;         // where the system mounted it; empty when not mounted
    FileSystemTypeCode fileSystemType = FsType::kUnknown;
    // The partition's own device over the disk. Shared so that it passes on to
    // the partition-list row; it reads through the disk, which must outlive it.
    std::shared_ptr<IStorageDevice> device;
};

using PartitionInfoList = std::vector<PartitionInfo>;
