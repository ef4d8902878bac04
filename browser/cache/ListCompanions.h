// The slow-work companions of a list store: its thumbnail cache and its row
// filler, made together on first use and wired to the store (and the filler
// to the node manager's lock). They live until the process ends and stop
// their threads before the store goes.
#pragma once

#include "browser/cache/CFileListDataCache.h"
#include "browser/cache/CFileListDataUICache.h"

namespace FileSelCtrl {

struct ListCompanions {
    CFileListDataCache thumbnails;
    CFileListDataUICache filler;
};

// Any thread. The two process-wide stores and any other store alike.
ListCompanions& CompanionsOf(CFileListData& list);

}  // namespace FileSelCtrl
