/*
 * Keeps one thumbnail cache and one row filler for each list store, made on first request and
 * looked up by the store's address. The other functions go through that registry to start or
 * cancel fills and to queue, suspend or await thumbnails. The scan device comes from a replaceable
 * source function, which has a mutex of its own apart from the registry's.
 */
#include "browser/cache/ListCompanions.h"

#include <map>
#include <memory>
#include <mutex>

#include "app/scan/RecoveryGraph.h"
#include "browser/cache/CTempPathNameSingle.h"
#include "browser/model/CFileVirtualNodeManager.h"
#include "browser/model/IFileListWindow.h"

namespace FileSelCtrl {

namespace {

std::mutex g_sourceMutex;

std::shared_ptr<IStorageDevice> DeviceOfTheScan() {
    RecoveryGraph* graph = RecoveryGraph::GetInstance();
    return graph ? graph->GetScanDevice() : std::shared_ptr<IStorageDevice>();
}

}  // namespace

writer::ScanClusterLocator LocatorOfTheScan() {
    RecoveryGraph* graph = RecoveryGraph::GetInstance();
    return writer::ScanClusterLocator(graph ? graph->GetFinishedController() : nullptr);
}

namespace {

// The caller must hold g_sourceMutex while it reads or replaces the function returned here.
ScanDeviceSource& Source() {
    static ScanDeviceSource source = &DeviceOfTheScan;
    return source;
}

struct Registry {
    std::mutex mutex;
    std::map<CFileListData*, std::unique_ptr<ListCompanions>> byList;
};

Registry& TheRegistry() {
    // Made after the node manager, the two process-wide stores and the
    // temporary names, so it is destroyed (and its threads joined) before
    // them: a cache deletes its temporary file when it goes.
    CTempPathNameSingle::GetInstance();
    CFileVirtualNodeManager::GetInstance();
    CFileListData::FolderList();
    CFileListData::SearchList();
    static Registry registry;
    return registry;
}

}  // namespace

// The reference stays good after the lock is released: the map owns each pair through a pointer,
// so later insertions do not move it, and no entry is erased here. Work on the companions
// therefore runs outside the registry's lock.
ListCompanions& CompanionsOf(CFileListData& list) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    std::unique_ptr<ListCompanions>& slot = registry.byList[&list];
    if (!slot) {
        // The node manager is made before any store's companions, so its lock
        // outlives the filler.
        slot = std::make_unique<ListCompanions>(CFileVirtualNodeManager::GetInstance().Lock());
        // Wired while the registry is still locked, so no other thread can get a pair without its
        // owner set.
        slot->thumbnails.SetOwner(&list);
        slot->filler.SetOwner(&list);
        slot->filler.SetThumbnails(&slot->thumbnails);
    }
    return *slot;
}

void ShowNodeInBackground(CFileListData& list, CBindingNode* node) {
    ListCompanions& companions = CompanionsOf(list);
    companions.filler.Cancel();
    IFileListWindow* window = list.GetListCtrl();
    if (window == nullptr) return;
    // Emptied after the old fill is cancelled and before the new one starts, so this reset cannot
    // wipe rows of the new fill.
    window->SetItemCount(0);
    window->SetHeaderCheckState(1);  // the select-all marks start unchecked
    companions.filler.StartThread(node);
}

void CancelFillsAndWait() {
    for (CFileListData* list : {&CFileListData::FolderList(), &CFileListData::SearchList()}) {
        CFileListDataUICache& filler = CompanionsOf(*list).filler;
        filler.Cancel();
        filler.WaitIdle();
    }
}

void QueueThumbnail(CFileListData& list, FileList_Item* row) {
    CFileListDataCache& thumbnails = CompanionsOf(list).thumbnails;
    if (!thumbnails.HasDevice()) {
        ScanDeviceSource source;
        {
            // Only the copy is made under the lock. The source is called after its release, so it
            // may take long, or set another source, without blocking or deadlocking on this mutex.
            std::lock_guard lock(g_sourceMutex);
            source = Source();
        }
        if (source) thumbnails.SetDevice(source());
    }
    thumbnails.AddItem(row);
}

void SuspendThumbnails(bool suspend) {
    for (CFileListData* list : {&CFileListData::FolderList(), &CFileListData::SearchList()}) {
        CFileListDataCache& thumbnails = CompanionsOf(*list).thumbnails;
        thumbnails.Suspend(suspend);
        // Rows queued while the scan ran are worked off now, not at the next idle wake-up.
        if (!suspend) thumbnails.Resume();
    }
}

void WaitThumbnailRowsLetGo() {
    for (CFileListData* list : {&CFileListData::FolderList(), &CFileListData::SearchList()})
        CompanionsOf(*list).thumbnails.WaitRowLetGo();
}

void ForgetScanDevices() {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    // Walks every registered store, not just the two process-wide ones; the lock keeps a new store
    // from being added during the walk.
    for (auto& [list, companions] : registry.byList) companions->thumbnails.SetDevice(nullptr);
}

void SetScanDeviceSource(ScanDeviceSource source) {
    std::lock_guard lock(g_sourceMutex);
    // An empty function is swapped for the default, so the stored source can be called at any
    // time.
    Source() = source ? std::move(source) : ScanDeviceSource(&DeviceOfTheScan);
}

// Asks the source afresh on each call, unlike QueueThumbnail, which asks only while its cache has
// no device.
std::shared_ptr<IStorageDevice> ScanDeviceOfTheLists() {
    ScanDeviceSource source;
    {
        std::lock_guard lock(g_sourceMutex);
        source = Source();
    }
    return source ? source() : std::shared_ptr<IStorageDevice>();
}

}  // namespace FileSelCtrl
