// Reads the LDM configuration area of a disk and splits it into VBLK records:
// every 128-byte slot that begins with "VBLK" is one part of a record, and
// records of several parts are joined from the parts that follow in slot
// order.
#pragma once

#include "storage/ldm/LdmRecordParser.h"
#include "storage/ldm/LdmRecords.h"

#include <cstdint>
#include <span>
#include <vector>

class IStorageDevice;

inline constexpr std::size_t kVblkBytes = 128;
inline constexpr std::int64_t kMaxConfigSectors = 2048;

// The area from the PRIVHEAD's start to 2 sectors before the disk's end, at
// most 2048 sectors, read at once; a failed read gives no records.
std::vector<LdmRawRecord> ReadConfigArea(IStorageDevice& disk, const LdmPrivHead& head);
std::vector<LdmRawRecord> ReadVblks(IStorageDevice& disk, std::int64_t first, std::int64_t count);
// The records of a buffer of whole slots (a trailing part slot is ignored).
std::vector<LdmRawRecord> ParseVblk(std::span<const std::uint8_t> buffer);
// Appends the further parts' data to each record of several parts; a record
// that cannot be completed loses its magic.
void JoinMultiPartVblks(std::vector<LdmRawRecord>& records, const std::vector<std::span<const std::uint8_t>>& parts);
