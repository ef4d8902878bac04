// What the results page tells the user when the scan's reads met unreadable
// areas of the disk: one line from the language text "UnreadableAreas" with
// the sectors that did not read, the areas they make up and the sectors
// beside them the scan stepped over (left out when there are none), each
// count in its own words for one or many; then, for a quick scan whose
// folders did not read, "UnreadFolders" with how many (and
// "UnreadRootFolder" when a root folder is one of them); and
// "DiskStoppedAnswering" after them (or alone) when the disk stopped
// answering, and "OtherDiskAtPath" when another disk answered at its path
// when it was opened again (nothing was read from that one).
#pragma once

#include <string>

#include "engine/search/UnreadFolders.h"
#include "storage/IStorageDevice.h"

namespace UiCtrl {

// Empty when the scan met no unreadable area and every folder read.
std::string FormatUnreadableAreas(const ReadDamage& damage, const UnreadFolders& folders = {});

// The words for the folders that did not read; empty for none.
std::string FormatUnreadFolders(const UnreadFolders& folders);

}  // namespace UiCtrl
