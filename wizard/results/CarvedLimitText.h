// What the results page tells the user when a deep scan reached the limit on
// carved files: one line per target, from the language text "CarvedLimit"
// with the files kept, the files left out and the first sector left out.
#pragma once

#include <string>
#include <vector>

#include "engine/controller/IRecoveryController.h"

namespace UiCtrl {

// Empty when no target reached the limit.
std::string FormatCarvedFileLimits(const std::vector<CarvedFileLimitNote>& limits);

}  // namespace UiCtrl
