/*
 * Keeps one process-wide table of deep-search makers, indexed by slot and guarded by a single
 * mutex. Registering and unregistering change one entry under the lock, while a scan takes a copy
 * of the table and runs the makers in slot order.
 */
#include "engine/search/DeepSearchRegistry.h"

#include <array>
#include <mutex>

#include "engine/search/IFileSystemSearchController.h"

namespace {

// One past the highest DeepSearchSlot (3): a fifth slot is refused until this grows.
constexpr std::size_t kSlotCount = 4;

struct Registry {
    std::mutex lock;
    std::array<DeepSearchCreator, kSlotCount> creators;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

bool KnownSlot(int slot) { return slot >= 0 && static_cast<std::size_t>(slot) < kSlotCount; }

}  // namespace

bool RegisterDeepSearch(int slot, DeepSearchCreator create) {
    if (!create || !KnownSlot(slot)) return false;
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    r.creators[static_cast<std::size_t>(slot)] = std::move(create);
    return true;
}

void UnregisterDeepSearch(int slot) {
    if (!KnownSlot(slot)) return;
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    r.creators[static_cast<std::size_t>(slot)] = nullptr;
}

std::vector<std::unique_ptr<ICompleteFileSystemSearchController>> CreateDeepSearches(bool rawSearch) {
    // The makers run on this copy after the lock is released, so one that calls back into the
    // registry does not block on the mutex its own thread holds.
    std::array<DeepSearchCreator, kSlotCount> creators;
    {
        Registry& r = TheRegistry();
        std::lock_guard guard(r.lock);
        creators = r.creators;
    }
    std::vector<std::unique_ptr<ICompleteFileSystemSearchController>> searches;
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        if (!creators[slot] || (slot == kDeepSearchSignature && !rawSearch)) continue;
        if (auto search = creators[slot]()) searches.push_back(std::move(search));
    }
    return searches;
}

bool HasDeepSearches(bool rawSearch) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    // No maker is called here, so true does not promise a search: a maker may still return null.
    for (std::size_t slot = 0; slot < kSlotCount; ++slot)
        if (r.creators[slot] && (slot != kDeepSearchSignature || rawSearch)) return true;
    return false;
}
