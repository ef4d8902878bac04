// The largest carved file of a test, for an analyser made on its own: the
// session it works for (a whole deep scan takes it from its scan context).
#pragma once

#include <cstdint>

#include "carving/analysers/IRawFileAnalyser.h"

namespace qvtest {

inline void SetCarvedFileLimit(IRawFileAnalyser& analyser, std::int64_t bytes) {
    analyser.Session().Begin(CarveLimits{bytes});
}

}  // namespace qvtest
