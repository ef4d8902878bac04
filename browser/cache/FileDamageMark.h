// What the file lists mark on a found file that will not come back whole:
// the sectors of its runs its disk has recorded as unreadable (written as
// zeros on recovery), its own records saying it is incomplete, clusters
// that other files hold or claim, and bytes that do not check as their
// format. A file only its bytes can say is whole (its records only suggest
// its place, or it was deleted) whose bytes no check has settled carries a
// mark of its own: "not checked", neither whole nor damaged. Asked for the rows a list draws, so only visible rows cost
// anything.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/ContentCheck.h"
#include "storage/IStorageDevice.h"

class CFileNode;
class IStorageDevice;

namespace writer {
class IFileClusterLocator;
}

namespace FileSelCtrl {

struct FileDamageMark {
    std::int64_t unreadableSectors = 0;
    bool recordsDamaged = false;
    // Other files of its volume hold or claim some of its clusters, or they
    // could not be checked against the allocation map (ClusterDoubt).
    bool clustersInDoubt = false;
    // Its place is guessed and its bytes do not check as their format
    // (`content` says which and from where).
    bool contentBroken = false;
    // Only its bytes can say it is whole (its place is guessed, or it was
    // deleted) and no check settled them (none ran yet, or its format has
    // none).
    bool notChecked = false;
    // With notChecked: its records state where it lay, but it was deleted
    // (ClusterDoubt::recordsOnly); its place is not a guess.
    bool recordsOnly = false;
    // Its place is guessed and its bytes check as a whole `content.format`.
    bool checkedWhole = false;
    ContentCheckResult content;
    // Damaged: it will not come back whole.
    bool Any() const { return unreadableSectors > 0 || recordsDamaged || clustersInDoubt || contentBroken; }
    // Neither whole nor damaged: "not checked".
    bool NotCheckedOnly() const { return notChecked && !Any(); }
    // Something for the row's mark and tip to say.
    bool Marked() const { return Any() || notChecked; }
};

// How a list shows a file's mark.
enum class FileMarkState { kWhole, kDamaged, kNotChecked };
inline FileMarkState MarkStateOf(const FileDamageMark& mark) {
    return mark.Any() ? FileMarkState::kDamaged
                      : mark.notChecked ? FileMarkState::kNotChecked : FileMarkState::kWhole;
}

// The sectors the disks under a device have met without reading them so
// far (bad, or stepped over: a recovery reads those again, but they may not
// read), in the device's own sectors, as the device's interface tells them
// through partitions and dynamic volumes. None without a disk under it.
class KnownBadSectors {
public:
    explicit KnownBadSectors(IStorageDevice* device);
    // Known sectors inside [first, first + count).
    std::int64_t CountInside(std::int64_t first, std::int64_t count) const;
    bool Empty() const { return spans_.empty(); }

private:
    SectorSpans spans_;  // ascending, never overlapping
};

// The mark of one file: its runs placed on the device by the locator.
FileDamageMark DamageMarkOf(CFileNode* node, const KnownBadSectors& bad, writer::IFileClusterLocator& locator);
// The same over the device and the locator of the scan whose results the
// lists show. What the device knows is asked once and kept while its disks
// learn nothing new, not again for every row painted.
FileDamageMark DamageMarkOfTheScan(CFileNode* node);
// The words of the mark for a tool tip, in the language in use; empty for
// a file without one.
std::string DamageMarkText(const FileDamageMark& mark);
// The file's state in a few words for the info pane, in the language in
// use: "Not checked: its place is guessed" (or "it was deleted"),
// "Damaged" (with the words of bytes that do not check), "Whole: its
// content checks as a whole FORMAT";
// empty for a file whose records alone say it is whole.
std::string MarkStateText(const FileDamageMark& mark);
// "its content does not check as a whole FORMAT from byte N" in the
// language in use.
std::string ContentBrokenWords(const ContentCheckResult& content);

}  // namespace FileSelCtrl
