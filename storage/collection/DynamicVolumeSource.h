// Where the partition collection gets the dynamic volumes of the opened disks
// from: the disks' LDM databases (CLdmDatabase), or a stand-in a test gives.
#pragma once

#include "storage/collection/DiskList.h"
#include "storage/volumes/FileSystemTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDiskDevice;
class IStorageDevice;

// One extent of a dynamic volume on a member disk.
struct DynamicVolumeMember {
    std::int64_t firstSector = 0;  // on the member disk
    std::int64_t length = 0;
    std::shared_ptr<CDiskDevice> disk;  // null when the member disk is missing
};

// One dynamic volume for the partition list.
struct DynamicVolumeInfo {
    std::int64_t size = 0;       // the volume device's sector count
    std::string volumeTypeName;  // "SIMPLE", "MIRROR", "SPANNED", "STRIPPED", "RAID5" or "UNKNOWN"
    FileSystemTypeCode fileSystemType = FsType::kUnknown;
    std::string label;
    std::string mountPath;
    std::shared_ptr<IStorageDevice> device;
    std::vector<DynamicVolumeMember> members;  // in member order (a mirror: its first plex, then its second)
};

class IDynamicVolumeSource {
public:
    virtual ~IDynamicVolumeSource() = default;
    virtual std::vector<DynamicVolumeInfo> CollectDynamicVolumes(const DiskList& disks) = 0;
};
