// While one lives, a stop reaches the reads of a disk that the reader
// making it makes (the calling thread's, see stop_owner): such a read that
// meets damage gives up on it as soon as `stopped` answers true, and its
// waits end (see DamageMap::AddStop; the device's map is asked). Other
// readers of the disk read on. Made and ended on the same thread. An empty
// function adds nothing.
#pragma once

#include <functional>
#include <utility>

#include "storage/DamageMap.h"
#include "storage/IStorageDevice.h"

class DamageStopScope {
public:
    DamageStopScope(IStorageDevice* device, std::function<bool()> stopped)
        : map_(device ? device->GetDamageMap() : nullptr),
          key_(map_ && stopped ? map_->AddStop(std::move(stopped)) : 0) {}
    ~DamageStopScope() {
        if (key_ != 0) map_->RemoveStop(key_);
    }
    DamageStopScope(const DamageStopScope&) = delete;
    DamageStopScope& operator=(const DamageStopScope&) = delete;

private:
    DamageMap* map_;
    int key_;
};
