// What the results page tells the user about targets whose file system the
// quick scan could not read: one line per target, its name and, from the
// language text of the refusal's kind, what is wrong and that the deep scan
// can still find its files; or, when its disk stopped answering while it was
// read, that the disk stopped answering and the file system is not blamed.
#pragma once

#include <string>
#include <vector>

#include "engine/controller/IRecoveryController.h"

namespace UiCtrl {

// Empty when the quick scan read every target.
std::string FormatQuickRefusals(const std::vector<QuickRefusalNote>& refusals);

}  // namespace UiCtrl
