/*
 * Builds the damage mark of one found file and puts it into words. DamageMarkOfTheScan fetches the
 * scan's device, the kept list of its unreadable sectors and a cluster locator, and hands them to
 * DamageMarkOf, which sets the flags from the file's properties and then lays its data runs over
 * the bad spans to count sectors. The text functions read nothing but the finished mark. The kept
 * sector list is shared between calls and guarded by its own mutex.
 */
#include "browser/cache/FileDamageMark.h"

#include <algorithm>
#include <mutex>

#include "app/CountText.h"
#include "app/ResourceManager.h"
#include "browser/cache/ListCompanions.h"
#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/writer/FileClusterLocator.h"
#include "platform/os/CheckedFormat.h"
#include "storage/DamageMap.h"
#include "storage/IStorageDevice.h"

namespace FileSelCtrl {

namespace {

// A phrase as a tip's sentence: its first letter a capital, a full stop
// after it (the ideographic one after a phrase that opens with no Latin letter).
std::string Sentence(std::string phrase) {
    if (phrase.empty()) return phrase;
    if (phrase[0] >= 'a' && phrase[0] <= 'z') phrase[0] = static_cast<char>(phrase[0] - 'a' + 'A');
    // The cast matters where char is signed: a UTF-8 lead byte would be negative there and pass
    // for Latin.
    const bool latin = static_cast<unsigned char>(phrase[0]) < 0x80;
    const char* stop = latin ? "." : "\u3002";
    return phrase.ends_with(stop) ? phrase : phrase + stop;
}

}  // namespace

KnownBadSectors::KnownBadSectors(IStorageDevice* device) {
    if (device) spans_ = device->GetKnownUnreadSectors();
}

std::int64_t KnownBadSectors::CountInside(std::int64_t first, std::int64_t count) const {
    if (count <= 0) return 0;
    const std::int64_t end = first + count;
    std::int64_t inside = 0;
    // Finds the first span that ends after `first`; a span ending exactly there is skipped, its
    // end being exclusive. The binary search relies on the spans ascending without overlap. With
    // spans [10, 20) and [30, 40), first 15 and count 20 give end 35, so 5 + 5 = 10 sectors are
    // counted.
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
    mark.clustersInDoubt = doubt.held > 0 || doubt.shared > 0 || doubt.unchecked || doubt.firstHeld;
    mark.recordsDamaged = (properties->GetState() & kStateDamaged) != 0 && !doubt.setDamaged;
    // Where its records only suggest its place, its bytes decide.
    mark.contentBroken = doubt.ContentBroken();
    mark.checkedWhole = doubt.guessed && doubt.contentRan && doubt.content.verdict == ContentVerdict::kWhole;
    // Must follow the two verdicts above: a guessed file that got neither is left as not checked,
    // whether no check ran or one ran without settling it.
    mark.notChecked = doubt.guessed && !mark.checkedWhole && !mark.contentBroken;
    mark.recordsOnly = mark.notChecked && doubt.recordsOnly;
    if (doubt.contentRan) mark.content = doubt.content;
    // From here on an early return leaves the flags as set and the sector count at zero. With no
    // bad sectors known, the file is not even located.
    if (bad.Empty()) return mark;
    writer::ClusterGeometry geometry;
    if (!locator.Locate(node, geometry) || geometry.sectorsPerCluster <= 0) return mark;
    const std::unique_ptr<IDataRunList> runs = properties->CreateDataRunList();
    if (!runs || runs->IsResident()) return mark;
    for (const DataRun& run : runs->Runs()) {
        if (run.IsSparse() || run.length <= 0 || run.start < 0) continue;
        // Runs count in clusters, the spans in device sectors. With clusterBase 2048 and 8 sectors
        // per cluster, a run of 4 clusters from cluster 100 covers sectors 2848 up to, not
        // including, 2880.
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
    // Weak, so that the kept list does not hold a closed device alive; once the device is gone
    // this yields null and no longer matches a new one.
    std::weak_ptr<IStorageDevice> device;
    std::uint64_t version = 0;
    // Shared, so a caller still counting keeps its list when another thread replaces it.
    std::shared_ptr<const KnownBadSectors> known;
};

std::shared_ptr<const KnownBadSectors> KnownFor(const std::shared_ptr<IStorageDevice>& device) {
    static KnownOfTheScan kept;
    // Read before the sectors themselves: if more are learnt in between, the newer list is kept
    // under the older version and the next call merely fetches it again.
    const std::uint64_t version = device ? device->GetDamageMap()->GetKnownUnreadVersion() : 0;
    std::lock_guard guard(kept.lock);
    // The test for a missing list is needed for a first call without a device, where the empty
    // weak pointer and version 0 would already match.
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

// One line for each reason that applies, the newline going in only when text stands before it. The
// not-checked line can follow damage lines here, whereas MarkStateText settles on a single state.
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
    if (mark.contentBroken) {
        if (!text.empty()) text += "\n";
        text += Sentence(ContentBrokenWords(mark.content));
    }
    if (mark.notChecked) {
        if (!text.empty()) text += "\n";
        text += LoadLangString(mark.recordsOnly ? "NotCheckedDeletedTip" : "NotCheckedTip");
    }
    return text;
}

std::string ContentBrokenWords(const ContentCheckResult& content) {
    const std::string format = content.format.empty() ? LoadLangString("ContentOfItsFormat") : content.format;
    // A negative position means none is known; 0 is a real one and is named as byte 0.
    if (content.stopsAt < 0)
        return platform::FormatChecked(LoadLangString("ContentBrokenWhere"), format.c_str());
    const std::string at = std::to_string(content.stopsAt);
    return platform::FormatChecked(LoadLangString("ContentBrokenFrom"), format.c_str(), at.c_str());
}

std::string MarkStateText(const FileDamageMark& mark) {
    // Damage outranks "not checked": a file with notChecked set and one unreadable sector reads as
    // damaged.
    switch (MarkStateOf(mark)) {
        case FileMarkState::kDamaged: {
            std::string text = LoadLangString("StateDamaged");
            if (mark.contentBroken) text += ": " + ContentBrokenWords(mark.content);
            return text;
        }
        case FileMarkState::kNotChecked:
            return LoadLangString(mark.recordsOnly ? "StateNotCheckedDeleted" : "StateNotChecked");
        case FileMarkState::kWhole: break;
    }
    // Reached for whole files alone; without a content check that proved it there is nothing to
    // say.
    if (!mark.checkedWhole) return {};
    return platform::FormatChecked(LoadLangString("StateCheckedWhole"), mark.content.format.c_str());
}

}  // namespace FileSelCtrl
