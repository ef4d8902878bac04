#include "engine/IFileProperties.h"

#include "engine/CRSException.h"
#include "engine/PropertyKinds.h"
#include "engine/RSStreamIO.h"

#include <array>
#include <cstdint>
#include <mutex>

namespace {

// A few locks shared by all files, picked by the object's address: one lock
// per file would grow every one of millions of nodes.
std::mutex& DoubtLockOf(const IFileProperties* properties) {
    static std::array<std::mutex, 64> locks;
    return locks[(reinterpret_cast<std::uintptr_t>(properties) >> 6) % locks.size()];
}

}  // namespace

ClusterDoubt IFileProperties::GetClusterDoubt() const {
    std::lock_guard lock(DoubtLockOf(this));
    return clusterDoubt_;
}

void IFileProperties::SetClusterDoubt(const ClusterDoubt& doubt) {
    std::lock_guard lock(DoubtLockOf(this));
    clusterDoubt_ = doubt;
}

std::int64_t IFileProperties::GetHeldClusters() const {
    std::lock_guard lock(DoubtLockOf(this));
    return clusterDoubt_.held;
}

void IFileProperties::SetHeldClusters(std::int64_t clusters) {
    std::lock_guard lock(DoubtLockOf(this));
    clusterDoubt_.held = clusters;
}

int SaveFileProperties(const IFileProperties& properties, IRSData& stream) {
    WriteStreamInt32(properties.GetFileSystemKind(), stream);
    return properties.Save(stream);
}

FilePropertiesRef LoadFileProperties(IRSData& stream) {
    const std::int32_t kind = ReadStreamInt32(stream);
    FilePropertiesRef properties = CreateFileProperties(kind);
    if (!properties) return nullptr;
    properties->Load(stream);  // a CRSException releases the object on its way out
    return properties;
}

bool SettleByContent(IFileProperties& properties, const ContentCheckResult& content) {
    ClusterDoubt doubt = properties.GetClusterDoubt();
    if (!doubt.guessed || doubt.contentRan) return false;
    if (content.verdict == ContentVerdict::kNotChecked) {
        // Nothing settled, but why the check could not decide is kept for
        // the words the file is listed with.
        if (content.notCheckedWhy.empty()) return false;
        doubt.content = content;
        properties.SetClusterDoubt(doubt);
        return false;
    }
    doubt.contentRan = true;
    doubt.content = content;
    if (doubt.ContentBroken()) {
        const std::uint16_t state = properties.GetState();
        doubt.setDamaged = doubt.setDamaged || (state & kStateDamaged) == 0;
        properties.SetState(static_cast<std::uint16_t>(state | kStateDamaged));
    }
    properties.SetClusterDoubt(doubt);
    return true;
}
