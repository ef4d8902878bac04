#include "engine/PropertyKinds.h"

#include <map>
#include <mutex>
#include <optional>

#include "engine/IFileProperties.h"

namespace {

struct KindEntry {
    PropertyCreator create;
    FolderPropertiesInit initFolder;
};

struct Registry {
    std::mutex lock;
    std::map<int, KindEntry> kinds;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// A copy of the entry, so that the factory runs without the lock held.
std::optional<KindEntry> Find(int kind) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    auto it = r.kinds.find(kind);
    if (it == r.kinds.end()) return std::nullopt;
    return it->second;
}

}  // namespace

bool RegisterPropertyKind(int kind, PropertyCreator create, FolderPropertiesInit initFolder) {
    if (kind < 0 || !create) return false;
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    r.kinds[kind] = KindEntry{std::move(create), std::move(initFolder)};
    return true;
}

void UnregisterPropertyKind(int kind) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    r.kinds.erase(kind);
}

bool IsPropertyKindRegistered(int kind) { return Find(kind).has_value(); }

IFileProperties* CreateFileProperties(int kind) {
    auto entry = Find(kind);
    return entry ? entry->create() : nullptr;
}

IFileProperties* CreateFolderProperties(int kind, const char* name) {
    auto entry = Find(kind);
    if (!entry) return nullptr;
    IFileProperties* properties = entry->create();
    if (properties && entry->initFolder) entry->initFolder(*properties, name);
    return properties;
}

bool InitFolderProperties(int kind, IFileProperties& properties, const char* name) {
    auto entry = Find(kind);
    if (!entry || !entry->initFolder) return false;
    entry->initFolder(properties, name);
    return true;
}

void InitFatFolderProperties(IFileProperties* p, const char* name) { if (p) InitFolderProperties(kPropertyKindFat, *p, name); }
void InitNtfsFolderProperties(IFileProperties* p, const char* name) { if (p) InitFolderProperties(kPropertyKindNtfs, *p, name); }
void InitRawFolderProperties(IFileProperties* p, const char* name) { if (p) InitFolderProperties(kPropertyKindRaw, *p, name); }
void InitExFatFolderProperties(IFileProperties* p, const char* name) { if (p) InitFolderProperties(kPropertyKindExFat, *p, name); }
