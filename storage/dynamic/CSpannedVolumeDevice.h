// A volume of extents laid end to end, in the order of their place in the
// volume. Parts on a missing disk, and failed reads, read as zeros; a gap
// between the extents fails the read.
#pragma once

#include "storage/dynamic/CDynamicVolumeDevice.h"

class CSpannedVolumeDevice : public CDynamicVolumeDevice {
public:
    using CDynamicVolumeDevice::CDynamicVolumeDevice;

protected:
    int ReadVolume(std::uint8_t* buffer, std::int64_t first, std::int64_t count, const ReadMode& mode) override;
};
