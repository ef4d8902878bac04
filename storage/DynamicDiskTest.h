// Whether a disk is a dynamic (LDM) disk: an MBR or EBR entry of type 0x42,
// or a protective-MBR disk whose GPT lists both LDM partitions.
#pragma once

#include <cstdint>

class IStorageDevice;

// 1 for a dynamic disk, else 0. Reads through `disk` with its own sectors.
int IsDynamicDisk(IStorageDevice& disk, std::int64_t sectorCount, std::uint32_t sectorSize);
