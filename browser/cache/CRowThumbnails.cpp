/*
 * Maps a row's address to its pixmap. Each entry also holds a counted reference, so an address
 * cannot pass to another row while its entry lasts.
 */
#include "browser/cache/CRowThumbnails.h"

namespace FileSelCtrl {

namespace {
// A sweep over every entry after this many new ones keeps the cost per
// thumbnail constant.
constexpr int kPruneEvery = 256;
}  // namespace

CRowThumbnails& CRowThumbnails::Instance() {
    static CRowThumbnails store;
    return store;
}

void CRowThumbnails::Set(FileList_Item* row, const QImage& image) {
    if (row == nullptr || image.isNull()) return;
    // Replacements count too, so the 256th call sweeps. It runs before the reference into the map
    // is taken.
    if (++setsSincePrune_ >= kPruneEvery) PruneReleased();
    Entry& entry = entries_[row];
    if (!entry.row) entry.row = RowRef::Share(row);
    entry.pixmap = QPixmap::fromImage(image);
}

const QPixmap* CRowThumbnails::Find(const FileList_Item* row) const {
    auto it = entries_.find(row);
    return it == entries_.end() ? nullptr : &it->second.pixmap;
}

void CRowThumbnails::Clear() {
    entries_.clear();
    setsSincePrune_ = 0;
}

void CRowThumbnails::PruneReleased() {
    setsSincePrune_ = 0;
    for (auto it = entries_.begin(); it != entries_.end();) {
        // A count of one is this entry's own reference.
        if (it->second.row->GetRefCount() <= 1) {
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace FileSelCtrl
