#include "browser/cache/FileDamageMark.h"

#include <algorithm>

#include "app/CountText.h"
#include "app/ResourceManager.h"
#include "browser/cache/ListCompanions.h"
#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/writer/FileClusterLocator.h"
#include "storage/CBasicPartitionDevice.h"
#include "storage/CDiskDevice.h"

namespace FileSelCtrl {

KnownBadSectors::KnownBadSectors(IStorageDevice* device) {
    // Down to the disk, adding up the starts of the partitions on the way;
    // the device's own sectors end where the first partition met ends.
    std::int64_t offset = 0;
    std::int64_t count = -1;  // -1: no bound
    for (IStorageDevice* d = device; d != nullptr;) {
        if (auto* disk = dynamic_cast<CDiskDevice*>(d)) {
            for (const BadSectorRange& r : disk->GetBadRanges()) {
                const std::int64_t from = std::max<std::int64_t>(r.first - offset, 0);
                const std::int64_t to = count < 0 ? r.end - offset : std::min(r.end - offset, count);
                if (from < to) ranges_.push_back({from, to});
            }
            return;
        }
        if (auto* partition = dynamic_cast<CBasicPartitionDevice*>(d)) {
            if (count < 0) count = partition->GetSectorCount();
            offset += partition->GetFirstSector();
            d = partition->GetParent();
            continue;
        }
        d = d->GetInnerDevice();
    }
}

std::int64_t KnownBadSectors::CountInside(std::int64_t first, std::int64_t count) const {
    if (count <= 0) return 0;
    const std::int64_t end = first + count;
    std::int64_t inside = 0;
    // The ranges are few (each one area a read failed in); a walk is enough.
    for (const BadSectorRange& r : ranges_) {
        if (r.first >= end) break;
        const std::int64_t from = std::max(r.first, first), to = std::min(r.end, end);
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

FileDamageMark DamageMarkOfTheScan(CFileNode* node) {
    const std::shared_ptr<IStorageDevice> device = ScanDeviceOfTheLists();
    const KnownBadSectors bad(device.get());
    writer::ScanClusterLocator locator = LocatorOfTheScan();
    return DamageMarkOf(node, bad, locator);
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
