// What the results page tells the user when the scan's reads met unreadable
// areas of the disk: one line from the language text "UnreadableAreas" with
// the sectors that did not read, the areas they make up and the sectors
// beside them the scan stepped over (left out when there are none), each
// count in its own words for one or many; and "DiskStoppedAnswering" after
// it (or alone) when the disk stopped answering.
#pragma once

#include <string>

#include "storage/IStorageDevice.h"

namespace UiCtrl {

// Empty when the scan met no unreadable area.
std::string FormatUnreadableAreas(const ReadDamage& damage);

}  // namespace UiCtrl
