// Helpers of the video analyser tests: the raw search's dispatch of a sample
// and the largest carved file an analyser works with.
#pragma once

#include <cstdint>
#include <vector>

#include "carving/analysers/IRawFileAnalyser.h"
#include "carving/registry/RawAnalyserRegistry.h"
#include "tests/carving/CarvedFileLimit.h"

namespace qvtest {

// The analyser the raw search hands the sample to: the magic map's by the
// first four bytes when it matches, else the first of the active list (all
// types selected) that does. Null when none takes it.
IRawFileAnalyser* DispatchSample(RawAnalyserRegistry& registry, const std::vector<std::uint8_t>& sample);

}  // namespace qvtest
