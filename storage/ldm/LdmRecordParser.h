// Turns joined VBLK records into volume, component, partition and disk
// records and links them into volume trees.
#pragma once

#include "storage/ldm/LdmRecords.h"

#include <cstdint>
#include <vector>

// A joined VBLK record: the first part's 128-byte slot (header at bytes 0-23)
// followed by the further parts' data, 24 + data length bytes in all.
using LdmRawRecord = std::vector<std::uint8_t>;

namespace ldm_kind {
inline constexpr std::uint8_t kComponent = 0x32;
inline constexpr std::uint8_t kPartition = 0x33;
inline constexpr std::uint8_t kDiskOld = 0x34;
inline constexpr std::uint8_t kDiskNew = 0x44;
inline constexpr std::uint8_t kVolume = 0x51;
}  // namespace ldm_kind

LdmVolumeRecord ParseVolumeVblk(const LdmRawRecord& record);
LdmComponentRecord ParseComponentVblk(const LdmRawRecord& record);
LdmPartitionRecord ParsePartitionVblk(const LdmRawRecord& record);
LdmDiskRecord ParseDiskVblkOld(const LdmRawRecord& record);
// The newer layout holds the disk's GUID as 16 raw bytes; they are written as
// GUID text (stored order, 8-4-4-4-12 lower-case hex digits) so that they can
// be matched with the text of the disk's PRIVHEAD.
LdmDiskRecord ParseDiskVblkNew(const LdmRawRecord& record);

// Every record still carrying its "VBLK" magic, by kind, in order; other
// kinds are left out.
LdmRecordSet ParseRecords(const std::vector<LdmRawRecord>& records);

// Volume sizes and partition starts and sizes from 512-byte units to sectors
// of `sectorSize` bytes.
void ConvertRecordSizes(LdmRecordSet& set, std::uint32_t sectorSize);

// Components to their volumes, partitions to their components and disks,
// each put first in its list. The set must not change afterwards.
void LinkRecords(LdmRecordSet& set);

// The 16 bytes as GUID text in stored order: "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx".
std::string GuidBytesText(const std::uint8_t* bytes);
