// One extent of a dynamic volume on a member disk, and the volume facts every
// volume device carries from the LDM database.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "storage/volumes/FileSystemTypes.h"

class IStorageDevice;

struct MemberExtent {
    std::uint32_t columnIndex = 0;  // the partition's column in a striped or RAID-5 set
    std::string diskId;             // LDM disk identifier of the member disk, at most 64 bytes
    std::int64_t firstSector = 0;   // on the member disk
    std::int64_t volumeOffset = 0;  // sectors into the volume
    std::int64_t length = 0;        // sectors
    // The member disk; null when it is not present. Shared so that a volume
    // device keeps the disks it reads through.
    std::shared_ptr<IStorageDevice> disk;
};

using MemberExtentList = std::vector<MemberExtent>;

// Equal in length, place on the disk, place in the volume, disk device and
// disk identifier; the column index is not compared.
bool CompareMemberExtents(const MemberExtent& a, const MemberExtent& b);
// Every record of `mine` equals some record of `theirs`.
bool CompareMemberLists(const std::vector<const MemberExtent*>& mine, const std::vector<const MemberExtent*>& theirs);

// Orders by place in the volume, then by column.
bool CompareMemberExtentOrder(const MemberExtent& a, const MemberExtent& b);

// Members that have a disk device.
std::size_t CountPresentMembers(const MemberExtentList& members);

// What the LDM database says of a volume: copied into each volume device.
struct LdmVolumeDescription {
    static constexpr std::size_t kGroupNameBytes = 31;
    static constexpr std::size_t kVolumeNameBytes = 127;
    std::string diskGroupName;
    std::string volumeName;
    std::uint8_t partitionType = 0;  // as in an MBR entry
    FileSystemTypeCode fileSystemType = FsType::kUnknown;  // from the partition type or the boot sector
    std::int64_t size = 0;  // device sectors
};
