// Helpers of the video analyser tests: the raw search's dispatch of a sample
// and a raised carve limit.
#pragma once

#include <cstdint>
#include <vector>

#include "carving/analysers/IRawFileAnalyser.h"
#include "carving/registry/RawAnalyserRegistry.h"

namespace qvtest {

// The analyser the raw search hands the sample to: the magic map's by the
// first four bytes when it matches, else the first of the active list (all
// types selected) that does. Null when none takes it.
IRawFileAnalyser* DispatchSample(RawAnalyserRegistry& registry, const std::vector<std::uint8_t>& sample);

// Raises the largest carved file for one test, so a size past the default
// shows unclipped; the old value comes back at the end of the scope.
class ScopedCarveLimit {
public:
    explicit ScopedCarveLimit(std::int64_t bytes);
    ~ScopedCarveLimit();

private:
    std::int64_t old_;
};

}  // namespace qvtest
