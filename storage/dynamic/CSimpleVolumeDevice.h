// A volume of one extent on one disk.
#pragma once

#include "storage/dynamic/CDynamicVolumeDevice.h"

class CSimpleVolumeDevice : public CDynamicVolumeDevice {
public:
    using CDynamicVolumeDevice::CDynamicVolumeDevice;

protected:
    int ReadVolume(std::uint8_t* buffer, std::int64_t first, std::int64_t count, const ReadMode& mode) override;
};
