// Whether a disk is a dynamic (LDM) disk: an MBR or EBR entry of type 0x42,
// or a protective-MBR disk whose GPT lists both LDM partitions.
#pragma once

#include "platform/os/ByteReader.h"

#include <cstdint>
#include <string_view>

class IStorageDevice;

// 1 for a dynamic disk, else 0. Reads through `disk` with its own sectors.
int IsDynamicDisk(IStorageDevice& disk, std::int64_t sectorCount, std::uint32_t sectorSize);

// Whether the name of a GPT entry (UTF-16LE at byte 56 of the entry) begins
// with the ASCII name, compared up to the low byte of its last character.
bool GptEntryNameIs(const platform::ByteReader& entry, std::string_view ascii);
