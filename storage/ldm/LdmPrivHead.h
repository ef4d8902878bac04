// Finds the PRIVHEAD sector of a dynamic disk: the sector that names the disk
// and its group and says where the LDM configuration area lies. It sits in
// the disk's last sector, or sector 6, or 2081 (older disks), or at the end
// of the GPT's "LDM metadata partition".
#pragma once

#include "storage/ldm/LdmRecords.h"

#include <cstdint>

class IStorageDevice;

// Reads one sector and takes it as a PRIVHEAD when its magic is there.
bool ReadPrivHeadAt(IStorageDevice& disk, LdmPrivHead& out, std::int64_t sector);
// The last sector, then 6, then 2081, then the GPT; the first found wins.
bool FindPrivHead(IStorageDevice& disk, LdmPrivHead& out);
// The last sector of the first "LDM metadata partition" entry of a GPT whose
// entry array holds at most 128 entries of at most one sector each.
bool FindPrivHeadInGpt(IStorageDevice& disk, LdmPrivHead& out);
