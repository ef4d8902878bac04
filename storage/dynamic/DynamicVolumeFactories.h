// Makes the volume devices, each only when enough of its members are present
// to read it: a simple volume needs its one disk, spanned and striped volumes
// at least one, RAID-5 all but at most one, a mirror one plex.
#pragma once

#include "storage/dynamic/IDynamicDevice.h"

#include <memory>

std::unique_ptr<IDynamicDevice> CreateSimpleVolumeDevice(std::int32_t typeCode, const LdmVolumeDescription& description,
                                                         const MemberExtentList& members);
std::unique_ptr<IDynamicDevice> CreateSpannedVolumeDevice(std::int32_t typeCode, const LdmVolumeDescription& description,
                                                          const MemberExtentList& members);
std::unique_ptr<IDynamicDevice> CreateStripedVolumeDevice(std::int32_t typeCode, const LdmVolumeDescription& description,
                                                          const MemberExtentList& members);
std::unique_ptr<IDynamicDevice> CreateRaid5VolumeDevice(std::int32_t typeCode, const LdmVolumeDescription& description,
                                                        const MemberExtentList& members);
std::unique_ptr<IDynamicDevice> CreateMirrorVolumeDevice(std::int32_t typeCode, const LdmVolumeDescription& description,
                                                         std::unique_ptr<IDynamicDevice> plex1,
                                                         std::unique_ptr<IDynamicDevice> plex2);
