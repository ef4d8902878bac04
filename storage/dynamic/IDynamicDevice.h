// A volume assembled from extents on member disks (a dynamic volume): read
// like any device, with the volume's kind, file system and members.
#pragma once

#include "storage/IStorageDevice.h"
#include "storage/dynamic/MemberExtent.h"

#include <cstdint>
#include <vector>

enum DynamicVolumeType : std::int32_t {
    kVolumeSimple = 2,
    kVolumeMirror = 3,
    kVolumeSpanned = 4,
    kVolumeStriped = 5,
    kVolumeRaid5 = 6,
};

class IDynamicDevice : public IStorageDevice {
public:
    // The same kind of volume over the same extents (the same volume read
    // from another disk of its group).
    virtual bool IsSameVolume(IDynamicDevice& other) = 0;
    virtual std::int32_t GetVolumeType() = 0;
    virtual FileSystemTypeCode GetFileSystemType() = 0;
    // Appends the device's member records (borrowed) in member order.
    virtual void GetMembers(std::vector<const MemberExtent*>& out) = 0;
    virtual const LdmVolumeDescription& GetDescription() const = 0;
};

// Both devices are volumes of the same kind and every member record of
// `self` equals one of `other`'s.
bool IsSameDynamicVolume(IDynamicDevice& self, IDynamicDevice& other);
