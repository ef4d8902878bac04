/*
 * Records what reads of a disk met and hands that record to whoever asks, for one disk or for
 * several seen as one. Whether disks_ is set decides the path: without it a method works on the
 * map's own sets, flags and stops, with it the question goes to the maps that disks_ returns at
 * that moment. Damage answers are built from the bad and stepped sets merged in sector order. A
 * stop is registered with its reader on each disk, and the key handed out leads back to those
 * registrations.
 */
#include "storage/DamageMap.h"

#include <algorithm>

DamageMap DamageMap::OfDisk(Confirm confirm) { return DamageMap(std::move(confirm), Disks{}); }

DamageMap DamageMap::OverDisks(Disks disks) {
    // An empty function here would make the result pass for a disk's own map, as the methods tell
    // the two kinds apart by testing disks_.
    if (!disks) disks = [] { return std::vector<DamageMap*>{}; };
    return DamageMap(Confirm{}, std::move(disks));
}

DamageMap* DamageMap::None() {
    static DamageMap none = OverDisks({});
    return &none;
}

namespace {

// The ranges of both sets, ordered by their first sector.
std::vector<BadSectorRange> AllRanges(BadSectorRangeSet& bad, BadSectorRangeSet& stepped) {
    std::vector<BadSectorRange> all = bad.Ranges();
    const std::vector<BadSectorRange> more = stepped.Ranges();
    all.insert(all.end(), more.begin(), more.end());
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return all;
}

}  // namespace

// Sets and flags are read one after another under no common lock, so a record taken while a read
// runs may mix two moments.
ReadDamage DamageMap::OwnDamage() {
    ReadDamage d;
    d.unreadableSectors = bad_.SectorCount();
    d.skippedSectors = stepped_.SectorCount();
    d.stoppedAnswering = stoppedAnswering_.load();
    d.otherDiskAtPath = otherDiskAtPath_.load();
    d.untoldDiskAtPath = untoldDiskAtPath_.load();
    d.outagesOutlasted = outagesOutlasted_.load();
    d.heldReadGivenUp = heldReadGivenUp_.load();
    d.nothingRead = !answered_.load(std::memory_order_relaxed);
    // An area is a run of sectors that did not read, bad or stepped over.
    std::int64_t end = -1;
    for (const BadSectorRange& range : AllRanges(bad_, stepped_)) {
        // Touching ranges count as one area: [10, 20) bad, [20, 25) stepped and [30, 31) bad give
        // 2. Starting end at -1 lets a range at sector 0 count.
        if (range.first > end) ++d.unreadableAreas;
        end = std::max(end, range.end);
    }
    return d;
}

ReadDamage DamageMap::GetReadDamage() {
    if (!disks_) return OwnDamage();
    ReadDamage sum;
    std::vector<DamageMap*> disks;
    AddDiskMaps(&disks);
    // Nothing read of any of them, when there are any.
    sum.nothingRead = !disks.empty();
    for (DamageMap* disk : disks) {
        const ReadDamage d = disk->OwnDamage();
        AddReadDamage(sum, d);
        // One disk that has answered clears this for the whole sum.
        sum.nothingRead = sum.nothingRead && d.nothingRead;
    }
    return sum;
}

SectorSpans DamageMap::GetKnownUnreadSectors() {
    SectorSpans spans;
    for (const BadSectorRange& range : AllRanges(bad_, stepped_)) AddUnreadSpan(&spans, SectorSpan{range.first, range.end});
    return spans;
}

std::uint64_t DamageMap::GetKnownUnreadVersion() {
    if (!disks_) return bad_.Changes() + stepped_.Changes();
    std::uint64_t version = 0;
    for (DamageMap* disk : disks_()) version += disk->GetKnownUnreadVersion();
    return version;
}

bool DamageMap::StoppedAnswering() {
    if (!disks_) return stoppedAnswering_.load();
    for (DamageMap* disk : disks_())
        if (disk->StoppedAnswering()) return true;
    return false;
}

bool DamageMap::AskingAgain() {
    if (!disks_) return askingAgain_.load();
    for (DamageMap* disk : disks_())
        if (disk->AskingAgain()) return true;
    return false;
}

bool DamageMap::ConfirmAnswering() {
    if (!disks_) return !confirm_ || confirm_();
    // Every disk is asked, whether or not one before it answered.
    bool answers = true;
    // The call stands left of && so that an earlier false cannot short-circuit it.
    for (DamageMap* disk : disks_()) answers = disk->ConfirmAnswering() && answers;
    return answers;
}

void DamageMap::StartWork() {
    if (!disks_) {
        ++work_;
        return;
    }
    for (DamageMap* disk : disks_()) disk->StartWork();
}

int DamageMap::AddStop(std::function<bool()> stopped) { return AddStopOf(stop_owner::Current(), std::move(stopped)); }

int DamageMap::AddStopOf(stop_owner::Id reader, std::function<bool()> stopped) {
    if (!stopped) return 0;
    if (!disks_) {
        std::lock_guard guard(stopLock_);
        const int key = nextStopKey_++;
        stops_.emplace(key, Stop{reader, std::move(stopped)});
        return key;
    }
    std::vector<std::pair<DamageMap*, int>> keys;
    // Each disk's lock is taken and released inside its own call, before this map takes stopLock_,
    // so the two are never held together.
    for (DamageMap* disk : disks_())
        if (const int key = disk->AddStopOf(reader, stopped); key != 0) keys.emplace_back(disk, key);
    if (keys.empty()) return 0;
    std::lock_guard guard(stopLock_);
    const int key = nextStopKey_++;
    diskStops_.emplace(key, std::move(keys));
    return key;
}

void DamageMap::RemoveStop(int key) {
    std::vector<std::pair<DamageMap*, int>> keys;
    {
        std::lock_guard guard(stopLock_);
        if (!disks_) {
            // An unknown key, 0 included, erases nothing.
            stops_.erase(key);
            return;
        }
        const auto it = diskStops_.find(key);
        if (it == diskStops_.end()) return;
        // The keys are moved out so that the disks are called without this lock. They go to the
        // maps that issued them, even if disks_ now names others, so those maps must still exist.
        keys = std::move(it->second);
        diskStops_.erase(it);
    }
    for (const auto& [disk, diskKey] : keys) disk->RemoveStop(diskKey);
}

bool DamageMap::Stopped() {
    if (disks_) {
        for (DamageMap* disk : disks_())
            if (disk->Stopped()) return true;
        return false;
    }
    // Only the calling reader's own stops are asked: another reader's stop
    // is none of this read's business.
    const stop_owner::Id reader = stop_owner::Current();
    // The stop functions run under this lock: one must not add or remove stops on this map, and
    // once RemoveStop has returned, its function is no longer running here.
    std::lock_guard guard(stopLock_);
    return std::any_of(stops_.begin(), stops_.end(),
                       [reader](const auto& stop) { return stop.second.reader == reader && stop.second.stopped(); });
}

void DamageMap::AddDiskMaps(std::vector<DamageMap*>* out) {
    if (!out) return;
    if (disks_) {
        for (DamageMap* disk : disks_()) disk->AddDiskMaps(out);
        return;
    }
    if (std::find(out->begin(), out->end(), this) == out->end()) out->push_back(this);
}
