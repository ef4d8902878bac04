// The NTFS volume label: read from the $VOLUME_NAME of MFT record 3.
#pragma once

#include "fs/ntfs/NtfsLayout.h"

#include <cstdint>
#include <string>

class CNTFSDBR;
class IStorageDevice;

// Longest label kept, in bytes (cut at a character boundary).
inline constexpr std::size_t kNtfsVolumeLabelMaxBytes = 80;

// Writes the label of a valid $Volume record into `out`; writes nothing when
// the record is not one, or its label would reach the end of its bytes in use.
void GetNTFSVolumeName(ntfs::MutableBytes image, std::string& out);

class CNTFSVolumeNameReader {
public:
    explicit CNTFSVolumeNameReader(IStorageDevice* device) : m_device(device) {}
    // Reads MFT record 3 of the volume at partitionStartSector; true when the
    // read succeeded, even if no label was found. On failure `out` is untouched.
    bool ReadVolumeName(std::int64_t partitionStartSector, const CNTFSDBR& dbr, std::string& out);

private:
    IStorageDevice* m_device;
};
