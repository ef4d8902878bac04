/*
 * Two plain lookups without state, each with a fallback for codes it does not know.
 */
#include "storage/ldm/LdmVolumeNames.h"

#include "storage/dynamic/IDynamicDevice.h"
#include "storage/volumes/FileSystemTypes.h"

// PrepareVolume uses this as a first guess that a recognised boot sector replaces. Types such as
// 0x17 and 0x1B are the hidden forms of 0x07 and 0x0B.
FileSystemTypeCode FileSystemTypeFromPartitionType(std::uint8_t type) {
    switch (type) {
    case 0x01: case 0x11: return FsType::kFat12;
    case 0x04: case 0x06: case 0x0E: case 0x14: case 0x16: case 0x1E: return FsType::kFat16;
    case 0x0B: case 0x0C: case 0x1B: return FsType::kFat32;
    case 0x07: case 0x17: return FsType::kNtfs;
    case 0x82: case 0x83: case 0x85: case 0x8E: case 0x92: case 0x93: return FsType::kExt2;
    default: return FsType::kUnknown;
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
