// The largest carved file of a test: for a whole deep scan, the scan
// settings' value for one test (the old value comes back when the test ends,
// also when an assertion leaves it early); for an analyser made on its own,
// the session it works for.
#pragma once

#include <cstdint>

#include "carving/analysers/IRawFileAnalyser.h"
#include "engine/ScanSettings.h"

namespace qvtest {

inline void SetCarvedFileLimit(IRawFileAnalyser& analyser, std::int64_t bytes) {
    analyser.Session().Begin(CarveLimits{bytes});
}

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
