// The Qt model behind both file views: an owner-data table over a list store.
// It keeps only the item count the store last announced; every row is fetched
// from the store by index when a view asks for it, so a view over a million
// rows costs nothing per row it does not show. Fetches are counted.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>

#include "browser/cache/CFileListData.h"

namespace FileSelCtrl {

enum ListColumn : int { kColName = 0, kColDate = 1, kColType = 2, kColSize = 3, kColLevel = 4 };

class CFileListModel : public QAbstractTableModel {
public:
    // columns: 4 for the report list, 1 for the icon view.
    explicit CFileListModel(int columns, QObject* parent = nullptr);

    // The store shown; null (the default) follows the current store.
    void SetStore(CFileListData* store) { store_ = store; }
    CFileListData& Store() const;

    // The item count the view shows (owner data): rows beyond the store's end
    // are drawn as not yet loaded.
    void SetItemCount(int count);
    int ItemCount() const { return count_; }
    // The rows first..last are repainted.
    void RowsChanged(int first, int last);

    // The row at the index, with a reference; counted.
    RowRef FetchRow(int index) const;
    struct FetchStats {
        std::int64_t fetches = 0;
        int lowest = -1;
        int highest = -1;
    };
    const FetchStats& Stats() const { return stats_; }
    void ResetStats() { stats_ = {}; }

    // The text a cell shows (columns 0 to 3; 4 is the level tag).
    static QString CellText(const FileList_Item& row, int column);
    static QString DateText(const FileList_Item& row);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    int columns_;
    int count_ = 0;
    CFileListData* store_ = nullptr;
    mutable FetchStats stats_;
};

// The recoverability tag texts by level 0 to 3 (the right view sets them).
QString LevelTagText(int level);
void SetLevelTagText(int level, const QString& text);

}  // namespace FileSelCtrl
