/*
 * Presents a list store to Qt as a flat table while holding only an item count, a column count and
 * fetch counters. The store announces a count, SetItemCount turns the difference into row
 * insertions or removals, and RowsChanged asks for repaints of rows already there. Row contents
 * come from FetchRow on request, and CellText turns a fetched row into the text of one column. The
 * recoverability tag texts are shared by all models in the process.
 */
#include "browser/lists/CFileListModel.h"

#include <array>

#include "browser/lists/ListLook.h"
#include "browser/model/CFileSelIconManager.h"
#include "browser/model/FormatFileDate.h"
#include "browser/model/FormatFileSize.h"

namespace FileSelCtrl {

namespace {

// Returned by reference, so SetLevelTagText changes the same array that LevelTagText reads.
std::array<QString, 4>& LevelTags() {
    static std::array<QString, 4> tags = {QStringLiteral("Bad"), QStringLiteral("Poor"), QStringLiteral("Medium"),
                                          QStringLiteral("Good")};
    return tags;
}

}  // namespace

QString LevelTagText(int level) {
    // The signed comparison catches negative levels before the cast, which would turn -1 into a
    // huge index.
    if (level < 0 || level >= static_cast<int>(LevelTags().size())) return {};
    return LevelTags()[static_cast<std::size_t>(level)];
}

void SetLevelTagText(int level, const QString& text) {
    if (level >= 0 && level < static_cast<int>(LevelTags().size())) LevelTags()[static_cast<std::size_t>(level)] = text;
}

CFileListModel::CFileListModel(int columns, QObject* parent) : QAbstractTableModel(parent), columns_(columns) {}

// Looked up on each call, so a model without its own store follows a change of the current one.
CFileListData& CFileListModel::Store() const { return store_ ? *store_ : CFileListData::GetCurrent(); }

// Only the difference at the end is announced: going from 10 to 15 inserts rows 10 to 14, and
// going back removes them. The count must change between the begin and end calls, as Qt requires.
// Rows that stay but have new contents need RowsChanged as well.
void CFileListModel::SetItemCount(int count) {
    if (count < 0) count = 0;
    if (count == count_) return;
    if (count > count_) {
        beginInsertRows({}, count_, count - 1);
        count_ = count;
        endInsertRows();
    } else {
        beginRemoveRows({}, count, count_ - 1);
        count_ = count;
        endRemoveRows();
    }
}

void CFileListModel::RowsChanged(int first, int last) {
    if (first < 0) first = 0;
    // The range is inclusive; with no items last becomes -1 and nothing is emitted.
    if (last >= count_) last = count_ - 1;
    if (first > last) return;
    emit dataChanged(index(first, 0), index(last, columns_ - 1));
}

RowRef CFileListModel::FetchRow(int row) const {
    // Counted before the store is asked, so a fetch that finds no row counts too.
    ++stats_.fetches;
    if (stats_.lowest < 0 || row < stats_.lowest) stats_.lowest = row;
    if (row > stats_.highest) stats_.highest = row;
    return Store().GetRow(row);
}

QString CFileListModel::DateText(const FileList_Item& row) {
    const QString text = row.modified ? FormatFileDate(*row.modified) : QString();
    // A missing date and one that formats to nothing both show the unknown-date text.
    return text.isEmpty() ? QString::fromStdString(Look().unknownDate) : text;
}

QString CFileListModel::CellText(const FileList_Item& row, int column) {
    switch (column) {
        case kColName:
            return QString::fromStdString(row.name);
        case kColDate:
            // Folder rows show a date only when they carry a type entry.
            return row.IsFileRow() || row.typeEntry ? DateText(row) : QString();
        case kColType:
            return row.typeEntry ? QString::fromStdString(row.typeEntry->typeName) : QString();
        case kColSize:
            return row.IsFileRow() ? QString::fromStdString(FormatFileSize(row.size)) : QString();
        case kColLevel:
            return LevelTagText(row.level);
        default:
            return {};
    }
}

// A valid parent has no rows, which keeps the table flat.
int CFileListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count_; }

int CFileListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

QVariant CFileListModel::data(const QModelIndex& index, int role) const {
    // Views paint through their delegates, which fetch the row once per cell;
    // only the text is offered here (accessibility, keyboard search).
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    RowRef row = FetchRow(index.row());
    if (!row) return {};
    return CellText(*row.get(), index.column());
}

QVariant CFileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    (void)section;
    (void)orientation;
    (void)role;
    // The captions live in the header control, not in the model.
    return {};
}

Qt::ItemFlags CFileListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace FileSelCtrl
