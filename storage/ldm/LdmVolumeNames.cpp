#include "storage/ldm/LdmVolumeNames.h"

#include "storage/dynamic/IDynamicDevice.h"
#include "storage/volumes/FileSystemTypes.h"

std::int32_t FileSystemTypeFromPartitionType(std::uint8_t type) {
    switch (type) {
    case 0x01: case 0x11: return kFsFat12;
    case 0x04: case 0x06: case 0x0E: case 0x14: case 0x16: case 0x1E: return kFsFat16;
    case 0x0B: case 0x0C: case 0x1B: return kFsFat32;
    case 0x07: case 0x17: return kFsNtfs;
    case 0x82: case 0x83: case 0x85: case 0x8E: case 0x92: case 0x93: return kFsExt2;
    default: return kFsUnknown;
    }
}

std::string GetVolumeTypeName(std::int32_t typeCode) {
    switch (typeCode) {
    case kVolumeSimple: return "SIMPLE";
    case kVolumeMirror: return "MIRROR";
    case kVolumeSpanned: return "SPANNED";
    case kVolumeStriped: return "STRIPPED";
    case kVolumeRaid5: return "RAID5";
    default: return "UNKNOWN";
    }
}
