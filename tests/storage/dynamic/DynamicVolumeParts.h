// The pieces a test builds a dynamic volume from: a member extent on a disk
// and a volume description of a given size.
#pragma once

#include "storage/dynamic/MemberExtent.h"

#include <cstdint>
#include <memory>
#include <string>

namespace storage_test {

inline MemberExtent Member(std::shared_ptr<IStorageDevice> disk, std::int64_t first, std::int64_t offset,
                           std::int64_t length, std::uint32_t column = 0) {
    MemberExtent m;
    m.columnIndex = column;
    m.diskId = "disk-" + std::to_string(column);
    m.firstSector = first;
    m.volumeOffset = offset;
    m.length = length;
    m.disk = std::move(disk);
    return m;
}

inline LdmVolumeDescription Description(std::int64_t size) {
    LdmVolumeDescription d;
    d.size = size;
    d.volumeName = "Volume1";
    d.diskGroupName = "Group-Dg0";
    return d;
}

}  // namespace storage_test
