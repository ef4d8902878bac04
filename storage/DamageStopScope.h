// While one lives, a stop reaches the reads of a disk: a read that meets
// damage gives up on it as soon as `stopped` answers true (see
// IStorageDevice::AddDamageStop). An empty function adds nothing.
#pragma once

#include <functional>
#include <utility>

#include "storage/IStorageDevice.h"

class DamageStopScope {
public:
    DamageStopScope(IStorageDevice* device, std::function<bool()> stopped)
        : device_(device), key_(device && stopped ? device->AddDamageStop(std::move(stopped)) : 0) {}
    ~DamageStopScope() {
        if (key_ != 0) device_->RemoveDamageStop(key_);
    }
    DamageStopScope(const DamageStopScope&) = delete;
    DamageStopScope& operator=(const DamageStopScope&) = delete;

private:
    IStorageDevice* device_;
    int key_;
};
