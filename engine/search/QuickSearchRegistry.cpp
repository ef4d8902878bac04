/*
 * Maps type codes to makers in one process-wide table, with a mutex around each access.
 */
#include "engine/search/QuickSearchRegistry.h"

#include <map>
#include <mutex>

#include "engine/search/IFileSystemSearchController.h"

namespace {

struct Registry {
    std::mutex lock;
    std::map<int, QuickSearchCreator> creators;
};

Registry& TheRegistry() {
    // Built on the first call, so it is ready however early a registration comes.
    static Registry registry;
    return registry;
}

}  // namespace

bool RegisterQuickSearch(int fileSystemType, QuickSearchCreator create) {
    // An empty std::function would throw when CreateQuickSearch calls it, so it never enters the
    // map.
    if (!create) return false;
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    r.creators[fileSystemType] = std::move(create);
    return true;
}

void UnregisterQuickSearch(int fileSystemType) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    r.creators.erase(fileSystemType);
}

IQuickFileSystemSearchController* CreateQuickSearch(int fileSystemType) {
    QuickSearchCreator create;
    {
        Registry& r = TheRegistry();
        std::lock_guard guard(r.lock);
        auto it = r.creators.find(fileSystemType);
        if (it == r.creators.end()) return nullptr;
        create = it->second;
    }
    // Runs on a copy after the lock is released: a maker that used the registry itself would
    // otherwise block on the mutex.
    return create();
}
