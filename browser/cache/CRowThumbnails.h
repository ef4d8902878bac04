// The thumbnails the icon view draws, by list row, on the user-interface
// thread only: the worker's QImage becomes a QPixmap here. Each entry keeps
// its row alive; rows nobody else holds any more are dropped now and then,
// so the store never grows beyond the rows that still exist.
#pragma once

#include <QImage>
#include <QPixmap>
#include <unordered_map>

#include "browser/cache/CFileListData.h"

namespace FileSelCtrl {

class CRowThumbnails {
public:
    static CRowThumbnails& Instance();

    // Stores the picture for the row (replacing an older one).
    void Set(FileList_Item* row, const QImage& image);
    // Null when the row has no thumbnail.
    const QPixmap* Find(const FileList_Item* row) const;
    void Clear();
    // Drops the entries of rows that only this store still holds.
    void PruneReleased();
    int Size() const { return static_cast<int>(entries_.size()); }

private:
    struct Entry {
        RowRef row;
        QPixmap pixmap;
    };
    std::unordered_map<const FileList_Item*, Entry> entries_;
    int setsSincePrune_ = 0;
};

}  // namespace FileSelCtrl
