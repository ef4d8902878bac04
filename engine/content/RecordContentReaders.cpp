#include "engine/content/RecordContentReaders.h"

#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"

#include <map>
#include <mutex>

namespace {

struct Registry {
    std::mutex lock;
    std::map<int, RecordContentReaders> readers;
};

Registry& TheRegistry() {
    static Registry* registry = new Registry;  // never destroyed: usable at exit
    return *registry;
}

RecordContentReaders ReadersOf(const CFileNode* node) {
    if (!node || !node->GetProperties()) return {};
    const int kind = node->GetProperties()->GetFileSystemKind();
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    const auto it = r.readers.find(kind);
    return it == r.readers.end() ? RecordContentReaders{} : it->second;
}

}  // namespace

void RegisterRecordContentReaders(int propertyKind, RecordContentReaders readers) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    if (!readers.residentData && !readers.efsStream)
        r.readers.erase(propertyKind);
    else
        r.readers[propertyKind] = std::move(readers);
}

bool ReadRecordResidentData(const CFileNode* node, IStorageDevice* device, std::uint64_t& length,
                            std::span<std::uint8_t> buffer) {
    const RecordContentReaders readers = ReadersOf(node);
    if (!readers.residentData || !readers.residentData(node, device, length, buffer)) return false;
    return length <= buffer.size();
}

bool ReadRecordEfsStream(const CFileNode* node, IStorageDevice* device, std::uint64_t& length,
                         std::span<std::uint8_t> buffer) {
    const RecordContentReaders readers = ReadersOf(node);
    if (!readers.efsStream || !readers.efsStream(node, device, length, buffer)) return false;
    return length <= buffer.size();
}
