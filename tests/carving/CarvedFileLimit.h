// Sets the scan settings' largest carved file for one test and puts the old
// value back when the test ends, also when an assertion leaves it early.
#pragma once

#include <cstdint>

#include "engine/ScanSettings.h"

namespace qvtest {

class CarvedFileLimit {
public:
    explicit CarvedFileLimit(std::int64_t bytes) : saved_(ScanSettings::Instance().maxCarvedFileSize) {
        ScanSettings::Instance().maxCarvedFileSize = bytes;
    }
    ~CarvedFileLimit() { ScanSettings::Instance().maxCarvedFileSize = saved_; }
    CarvedFileLimit(const CarvedFileLimit&) = delete;
    CarvedFileLimit& operator=(const CarvedFileLimit&) = delete;

private:
    std::int64_t saved_;
};

}  // namespace qvtest
