/*
 * Paints a cell of the icon view from the row that the view's model fetches for the index. The
 * band and picture come first, then the frame lines over them, then the name and check box.
 * Painting also has side effects: it notes the drawn index in the row and sets or removes the
 * view's tooltip region for the cell, so tooltips are only as fresh as the last paint. The
 * geometry comes from CFileIconCtrl's static rectangles, measured from a fixed-size cell.
 */
#include "browser/lists/IconCellDelegate.h"

#include <QPainter>

#include "app/common/ResultsBusyFlag.h"
#include "browser/cache/CRowThumbnails.h"
#include "browser/cache/FileDamageMark.h"
#include "browser/lists/CFileIconCtrl.h"
#include "browser/lists/ListLook.h"
#include "browser/lists/ListPainting.h"
#include "browser/lists/RowLook.h"

namespace FileSelCtrl {

namespace {
QColor C(platform::ui::ColorRef c) { return platform::ui::ToQColor(c); }
constexpr int kFolderIconSize = 32;
}  // namespace

IconCellDelegate::IconCellDelegate(CFileIconCtrl* view) : QStyledItemDelegate(view), view_(view) {}

QSize IconCellDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {CFileIconCtrl::kCellWidth, CFileIconCtrl::kCellHeight};
}

void IconCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The results page is clearing or freezing the rows: draw nothing.
    if (UiCtrl::ResultsBusyFlag().load() != 0) return;
    const int rowIndex = index.row();
    // The cell keeps its fixed size and is centred across whatever width the view hands out.
    const QRect cell(option.rect.left() + (option.rect.width() - CFileIconCtrl::kCellWidth) / 2, option.rect.top(),
                     CFileIconCtrl::kCellWidth, CFileIconCtrl::kCellHeight);
    const QRect picture = CFileIconCtrl::PictureRect(cell);
    const QRect label = CFileIconCtrl::LabelRect(cell);
    const bool marked = (option.state & (QStyle::State_Selected | QStyle::State_HasFocus)) != 0;
    // Pen and font changes below are undone by restore(). The early return above comes before this
    // save, so the two stay paired.
    painter->save();
    painter->fillRect(QRect(cell.left(), cell.top() + 107, cell.width(), 29),
                      marked ? C(Look().selected) : C(Look().viewBackground));

    // The row may be empty; then only the band and frame are drawn and the tooltip region is left
    // as it was. The reference is held to the end because the name and box need it again.
    RowRef row = view_->Model().FetchRow(rowIndex);
    FileDamageMark damage;
    if (row) {
        row->lastDrawnIndex = rowIndex;
        if (row->typeEntry != nullptr || row->IsFileRow()) {
            if (const QPixmap* thumbnail = CRowThumbnails::Instance().Find(row.get())) {
                QRect at(QPoint(), thumbnail->size());
                at.moveCenter(picture.center());
                painter->drawPixmap(at.topLeft() + QPoint(1, 1), *thumbnail);
            } else {
                QRect at(0, 0, CFileIconCtrl::kLargeIconSize, CFileIconCtrl::kLargeIconSize);
                at.moveCenter(picture.center());
                painter->drawPixmap(at.topLeft(), RowIcon(*row.get(), CFileIconCtrl::kLargeIconSize));
            }
            if (IsDeletedFile(*row.get())) DrawDeletedMark(*painter, QPoint(cell.left() + 2, cell.top() + 106 - 11));
            // The record is read for file rows only; other rows keep the default mark.
            if (row->IsFileRow()) damage = DamageMarkOfTheScan(row->record);
            // The damage mark sits at the picture's lower right and the deleted mark at its lower
            // left, so one cell can show both.
            const QPoint markAt(cell.right() - kDamageMarkSize - 3, cell.top() + 106 - kDamageMarkSize - 3);
            if (damage.Any())
                DrawDamageMark(*painter, markAt);
            else if (damage.NotCheckedOnly())
                DrawNotCheckedMark(*painter, markAt);
        } else {
            QRect at(0, 0, kFolderIconSize, kFolderIconSize);
            at.moveCenter(picture.center());
            painter->drawPixmap(at.topLeft(), RowIcon(*row.get(), kFolderIconSize));
        }
    }
    painter->setPen(QColor(194, 194, 194));
    // One pixel less each way, because the pen would otherwise draw the right and bottom edges
    // outside the cell.
    painter->drawRect(cell.adjusted(0, 0, -1, -1));
    painter->drawLine(cell.left(), cell.top() + CFileIconCtrl::kPictureHeight, cell.right(),
                      cell.top() + CFileIconCtrl::kPictureHeight);
    painter->setPen(QColor(209, 209, 209));
    painter->drawLine(cell.left() + 2, cell.top() + 137, cell.left() + 131, cell.top() + 137);
    painter->setPen(QColor(240, 240, 240));
    painter->drawLine(cell.left() + 3, cell.top() + 138, cell.left() + 130, cell.top() + 138);

    if (row) {
        painter->setFont(option.font);
        painter->setPen(NameColor(*row.get()));
        const QString name = QString::fromStdString(row->name);
        const bool cut = DrawElidedText(*painter, label, name);
        // A damage text takes the whole cell as its region and carries the full name as well, so a
        // cut name needs no second one. A name that is merely cut reacts on the label alone. The
        // plain row index is the key, equal to MakeTipKey with column 0.
        if (damage.Marked()) {
            view_->SetTipRegion(rowIndex, cell, name + QLatin1Char('\n') + QString::fromStdString(DamageMarkText(damage)));
        } else if (cut) {
            view_->SetTipRegion(rowIndex, label, name);
        } else {
            // Drops the region of an earlier paint, when this index had a cut name or a damage
            // text.
            view_->RemoveTipRegion(rowIndex);
        }
        DrawCheckBox(*painter, CFileIconCtrl::CheckBoxRectOf(cell), CFileListData::GetRowCheckState(*row.get()));
    }
    painter->restore();
}

}  // namespace FileSelCtrl
