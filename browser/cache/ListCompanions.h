// The slow-work companions of a list store: its thumbnail cache and its row
// filler, made together on first use and wired to the store (and the filler
// to the node manager's lock). They live until the process ends and stop
// their threads before the store goes.
#pragma once

#include "browser/cache/CFileListDataCache.h"
#include "browser/cache/CFileListDataUICache.h"
#include "engine/writer/FileClusterLocator.h"

#include <functional>
#include <memory>
#include <mutex>

namespace FileSelCtrl {

struct ListCompanions {
    explicit ListCompanions(ModelLock& modelLock) : filler(&modelLock) {}
    CFileListDataCache thumbnails;
    CFileListDataUICache filler;
};

// Any thread. The two process-wide stores and any other store alike.
ListCompanions& CompanionsOf(CFileListData& list);

// --- What the list stores and the node model call (any thread) ---

// The store shows a node: the running fill is cancelled, the view emptied and
// a fill of the node started (which lists its folders and files). Without an
// attached view only the fill is cancelled.
void ShowNodeInBackground(CFileListData& list, CBindingNode* node);
// Cancels the fills of both process-wide stores and waits (handling window
// messages) until their threads have ended. Never call it holding the node
// manager's lock.
void CancelFillsAndWait();
// A new file row of the store: queued for a thumbnail. The first row after
// the device was forgotten asks the scan device source for the device.
void QueueThumbnail(CFileListData& list, FileList_Item* row);
// True while the engine adds found files (no thumbnails), false afterwards;
// both process-wide stores.
void SuspendThumbnails(bool suspend);
// Returns once the thumbnail workers of both process-wide stores have let go
// of their rows in hand (off the window's thread: a read may be held long).
void WaitThumbnailRowsLetGo();
// Every store forgets its scan device (the results are gone).
void ForgetScanDevices();
// Where QueueThumbnail takes the device from; the default asks the scan
// driver for the device of the scan's first target (an empty source
// restores it).
using ScanDeviceSource = std::function<std::shared_ptr<IStorageDevice>()>;
void SetScanDeviceSource(ScanDeviceSource source);
// The device the source gives now (the lists' marks of damaged files).
std::shared_ptr<IStorageDevice> ScanDeviceOfTheLists();
// Where a found file's clusters lie, for writing it to a temporary file: the
// finished scan's controller first (null when there is none), then the
// file's own root.
writer::ScanClusterLocator LocatorOfTheScan();

}  // namespace FileSelCtrl
