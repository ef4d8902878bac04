#include "browser/cache/ListCompanions.h"

#include <map>
#include <memory>
#include <mutex>

#include "browser/model/CFileVirtualNodeManager.h"

namespace FileSelCtrl {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<CFileListData*, std::unique_ptr<ListCompanions>> byList;
};

Registry& TheRegistry() {
    // Made after the node manager and the two process-wide stores, so it is
    // destroyed (and its threads joined) before them.
    CFileVirtualNodeManager::GetInstance();
    CFileListData::FolderList();
    CFileListData::SearchList();
    static Registry registry;
    return registry;
}

}  // namespace

ListCompanions& CompanionsOf(CFileListData& list) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    std::unique_ptr<ListCompanions>& slot = registry.byList[&list];
    if (!slot) {
        slot = std::make_unique<ListCompanions>();
        slot->thumbnails.SetOwner(&list);
        slot->filler.SetOwner(&list);
        slot->filler.SetThumbnails(&slot->thumbnails);
        slot->filler.SetModelLock(&CFileVirtualNodeManager::GetInstance().Lock());
    }
    return *slot;
}

}  // namespace FileSelCtrl
