/*
 * Checks that enough members have a disk, then builds the matching device, or answers null when
 * too few do. The checks count disks but the full list is handed on, missing members included,
 * because the striped and RAID-5 devices find a column by its index in that list. A mirror is
 * built from finished plex devices instead of extents.
 */
#include "storage/dynamic/DynamicVolumeFactories.h"

#include "storage/dynamic/CMirrorVolumeDevice.h"
#include "storage/dynamic/CRaid5VolumeDevice.h"
#include "storage/dynamic/CSimpleVolumeDevice.h"
#include "storage/dynamic/CSpannedVolumeDevice.h"
#include "storage/dynamic/CStripedVolumeDevice.h"

std::unique_ptr<IDynamicDevice> CreateSimpleVolumeDevice(std::int32_t typeCode, const LdmVolumeDescription& description,
                                                         const MemberExtentList& members) {
    // Exactly one, so a list with two present disks is refused too.
    if (CountPresentMembers(members) != 1) return nullptr;
    return std::make_unique<CSimpleVolumeDevice>(typeCode, description, members);
}

std::unique_ptr<IDynamicDevice> CreateSpannedVolumeDevice(std::int32_t typeCode, const LdmVolumeDescription& description,
                                                          const MemberExtentList& members) {
    if (CountPresentMembers(members) < 1) return nullptr;
    return std::make_unique<CSpannedVolumeDevice>(typeCode, description, members);
}

std::unique_ptr<IDynamicDevice> CreateStripedVolumeDevice(std::int32_t typeCode, const LdmVolumeDescription& description,
                                                          const MemberExtentList& members) {
    // Enough for a partial read only: a strict read still fails on a stripe whose disk is missing.
    if (CountPresentMembers(members) < 1) return nullptr;
    return std::make_unique<CStripedVolumeDevice>(typeCode, description, members);
}

std::unique_ptr<IDynamicDevice> CreateRaid5VolumeDevice(std::int32_t typeCode, const LdmVolumeDescription& description,
                                                        const MemberExtentList& members) {
    // With three members, two present pass (2 + 1 is not below 3) and one is refused (1 + 1 is
    // below 3).
    const std::size_t present = CountPresentMembers(members);
    // At most one member may be missing, and a one-member set that misses
    // it has nothing left to read.
    if (present == 0 || present + 1 < members.size()) return nullptr;
    return std::make_unique<CRaid5VolumeDevice>(typeCode, description, members);
}

std::unique_ptr<IDynamicDevice> CreateMirrorVolumeDevice(std::int32_t typeCode, const LdmVolumeDescription& description,
                                                         std::unique_ptr<IDynamicDevice> plex1,
                                                         std::unique_ptr<IDynamicDevice> plex2) {
    // One null plex is accepted, as the constructor keeps just the others. The device takes
    // ownership of the plexes it is given.
    if (!plex1 && !plex2) return nullptr;
    return std::make_unique<CMirrorVolumeDevice>(typeCode, description, std::move(plex1), std::move(plex2));
}
