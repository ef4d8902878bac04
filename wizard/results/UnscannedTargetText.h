// What the results page tells the user about targets that were not scanned
// because their disk is empty or too small to hold a file system: one line
// per target, from the language texts "DiskEmpty" and "DiskTooSmall" (with
// the disk's bytes).
#pragma once

#include <string>
#include <vector>

#include "engine/controller/TargetSize.h"

namespace UiCtrl {

// Empty when every target was scanned.
std::string FormatUnscannedTargets(const std::vector<TargetSizeCheck>& targets);

}  // namespace UiCtrl
