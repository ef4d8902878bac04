#include "browser/cache/FileDamageMark.h"

#include <algorithm>
#include <mutex>

#include "app/CountText.h"
#include "app/ResourceManager.h"
#include "browser/cache/ListCompanions.h"
#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/writer/FileClusterLocator.h"
#include "storage/DamageMap.h"
#include "storage/IStorageDevice.h"

namespace FileSelCtrl {

KnownBadSectors::KnownBadSectors(IStorageDevice* device) {
    if (device) spans_ = device->GetKnownUnreadSectors();
}

std::int64_t KnownBadSectors::CountInside(std::int64_t first, std::int64_t count) const {
    if (count <= 0) return 0;
    const std::int64_t end = first + count;
    std::int64_t inside = 0;
    auto it = std::upper_bound(spans_.begin(), spans_.end(), first,
                               [](std::int64_t sector, const SectorSpan& span) { return sector < span.end; });
    for (; it != spans_.end() && it->first < end; ++it) {
        const std::int64_t from = std::max(it->first, first), to = std::min(it->end, end);
        if (from < to) inside += to - from;
    }
    return inside;
}

FileDamageMark DamageMarkOf(CFileNode* node, const KnownBadSectors& bad, writer::IFileClusterLocator& locator) {
    FileDamageMark mark;
    IFileProperties* properties = node != nullptr ? node->GetProperties() : nullptr;
    if (properties == nullptr || properties->IsFolder()) return mark;
    // The damaged bit is the records' unless only the clusters' doubt set it.
    const ClusterDoubt& doubt = properties->GetClusterDoubt();
    mark.clustersInDoubt = doubt.Any();
    mark.recordsDamaged = (properties->GetState() & kStateDamaged) != 0 && !doubt.setDamaged;
    if (bad.Empty()) return mark;
    writer::ClusterGeometry geometry;
    if (!locator.Locate(node, geometry) || geometry.sectorsPerCluster <= 0) return mark;
    const std::unique_ptr<IDataRunList> runs = properties->CreateDataRunList();
    if (!runs || runs->IsResident()) return mark;
    for (const DataRun& run : runs->Runs()) {
        if (run.IsSparse() || run.length <= 0 || run.start < 0) continue;
        mark.unreadableSectors += bad.CountInside(geometry.clusterBase + run.start * geometry.sectorsPerCluster,
                                                  run.length * geometry.sectorsPerCluster);
    }
    return mark;
}

namespace {

// What the lists' device knew when it was last asked, kept while the map
// of its disks does not change.
struct KnownOfTheScan {
    std::mutex lock;
    std::weak_ptr<IStorageDevice> device;
    std::uint64_t version = 0;
    std::shared_ptr<const KnownBadSectors> known;
};

std::shared_ptr<const KnownBadSectors> KnownFor(const std::shared_ptr<IStorageDevice>& device) {
    static KnownOfTheScan kept;
    const std::uint64_t version = device ? device->GetDamageMap()->GetKnownUnreadVersion() : 0;
    std::lock_guard guard(kept.lock);
    if (!kept.known || kept.device.lock() != device || kept.version != version) {
        kept.known = std::make_shared<const KnownBadSectors>(device.get());
        kept.device = device;
        kept.version = version;
    }
    return kept.known;
}

}  // namespace

FileDamageMark DamageMarkOfTheScan(CFileNode* node) {
    const std::shared_ptr<IStorageDevice> device = ScanDeviceOfTheLists();
    const std::shared_ptr<const KnownBadSectors> bad = KnownFor(device);
    writer::ScanClusterLocator locator = LocatorOfTheScan();
    return DamageMarkOf(node, *bad, locator);
}

std::string DamageMarkText(const FileDamageMark& mark) {
    std::string text;
    if (mark.unreadableSectors > 0) text = FormatCount("UnreadableInFile", mark.unreadableSectors);
    if (mark.recordsDamaged) {
        if (!text.empty()) text += "\n";
        text += LoadLangString("DamagedFileTip");
    }
    if (mark.clustersInDoubt) {
        if (!text.empty()) text += "\n";
        text += LoadLangString("ClustersInDoubtTip");
    }
    return text;
}

}  // namespace FileSelCtrl
