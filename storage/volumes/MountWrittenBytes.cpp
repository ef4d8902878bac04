/*
 * Gathers the bits that the registered file systems name for a sector and compares two sectors
 * without them; the mask comes from the earlier sector alone, so swapping the arguments can change
 * the answer.
 */
#include "storage/volumes/MountWrittenBytes.h"

#include "storage/volumes/FileSystemTable.h"

#include <algorithm>

std::vector<std::uint8_t> MountWrittenMask(platform::Bytes sector) {
    std::vector<std::uint8_t> mask(sector.size(), 0xFF);
    MountWrittenBytes written;
    for (const FileSystemDescriptor& d : FileSystemTable::All())
        if (d.makers.mountWritten) d.makers.mountWritten(sector, written);
    // Entries for one byte add up: bits 0x01 and then 0x40 turn 0xFF into 0xFE and then 0xBE.
    for (const MountWrittenByte& b : written)
        if (b.offset < mask.size()) mask[b.offset] &= static_cast<std::uint8_t>(~b.bits);
    return mask;
}

bool SameButForMountWrites(platform::Bytes before, platform::Bytes now) {
    if (before.size() != now.size()) return false;
    if (std::equal(before.begin(), before.end(), now.begin())) return true;
    const std::vector<std::uint8_t> mask = MountWrittenMask(before);
    for (std::size_t i = 0; i < before.size(); ++i)
        if ((before[i] ^ now[i]) & mask[i]) return false;
    return true;
}
