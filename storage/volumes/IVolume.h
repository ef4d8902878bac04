// What a volume analyser tells about the file system at a partition's start:
// its type code, the size its boot sector claims and its label.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "storage/volumes/FileSystemTypes.h"

class IVolume {
public:
    virtual ~IVolume() = default;

    // A code of FileSystemTypeCode; FsType::kUnknown (9) when not recognised.
    virtual FileSystemTypeCode GetFileSystemType() = 0;
    // Sectors the file system claims; 0 when not recognised.
    virtual std::int64_t GetTotalSectors() = 0;
    // Writes the label into destination (size bytes of room); what is written
    // for a label that does not fit is the analyser's own rule.
    virtual void GetVolumeLabel(char* destination, std::size_t size) = 0;

    // The label as text: at most 99 bytes, never cut inside a character.
    std::string GetLabelText();
};
