/*
 * Paints a report cell in layers: background, then check box, icon and marks in the name column,
 * then the text. The row is fetched from the list's model on each paint, and colours come from the
 * shared look. Painting also keeps the tooltips current: once a filled row's text is drawn, the
 * cell's tip region is set or removed to match what is on screen.
 */
#include "browser/lists/ReportRowDelegate.h"

#include <QPainter>

#include "app/common/ResultsBusyFlag.h"
#include "browser/cache/FileDamageMark.h"
#include "browser/lists/CFileListCtrl.h"
#include "browser/lists/ListLook.h"
#include "browser/lists/ListPainting.h"
#include "browser/lists/RowLook.h"

namespace FileSelCtrl {

namespace {
constexpr int kIconSize = 16;
QColor C(platform::ui::ColorRef c) { return platform::ui::ToQColor(c); }
}  // namespace

ReportRowDelegate::ReportRowDelegate(CFileListCtrl* list) : QStyledItemDelegate(list), list_(list) {}

QSize ReportRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {100, CFileListCtrl::kRowHeight};
}

// The busy check returns before the painter's state is saved, so it has nothing to restore; the
// later return for an unfilled row must restore it.
void ReportRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The results page is clearing or freezing the rows: draw nothing.
    if (UiCtrl::ResultsBusyFlag().load() != 0) return;
    const int rowIndex = index.row();
    const int column = index.column();
    const QRect cell = option.rect;
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    painter->save();
    painter->fillRect(cell, selected ? C(Look().selected) : C(StripeColor(rowIndex)));
    painter->setFont(option.font);

    RowRef row = list_->Model().FetchRow(rowIndex);
    if (!row) {
        // Counted but not filled yet: the type column says so.
        if (column == kColType && list_->Data().GetRowCount() > 0) {
            painter->setPen(C(Look().charColor));
            DrawElidedText(*painter, cell.adjusted(CFileListCtrl::kTextIndent, 0, 0, 0),
                           QString::fromStdString(Look().rowLoading));
        }
        painter->restore();
        return;
    }
    row->lastDrawnIndex = rowIndex;
    int textLeft = cell.left() + CFileListCtrl::kTextIndent;
    FileDamageMark damage;
    if (column == kColName) {
        const QRect box = list_->CheckBoxRect(rowIndex);
        DrawCheckBox(*painter, box, CFileListData::GetRowCheckState(*row.get()));
        // The icon starts 16 pixels right of the box's left edge and (16 - 12) / 2 = 2 pixels
        // above its top, which centres it on a 12-pixel box.
        const QPoint iconAt(box.left() + 16, box.top() - (kIconSize - kCheckBoxSize) / 2);
        painter->drawPixmap(iconAt, RowIcon(*row.get(), kIconSize));
        if (IsDeletedFile(*row.get())) DrawDeletedMark(*painter, iconAt + QPoint(0, 5 + kIconSize - 8));
        // A file that will not come back whole says so over its icon.
        if (row->IsFileRow()) damage = DamageMarkOfTheScan(row->record);
        // Both marks sit in the icon's bottom right corner, at offset 16 - 10 = 6. For folders and
        // for other columns the damage value keeps its default.
        if (damage.Any())
            DrawDamageMark(*painter, iconAt + QPoint(kIconSize - kDamageMarkSize, kIconSize - kDamageMarkSize));
        else if (damage.NotCheckedOnly())
            DrawNotCheckedMark(*painter, iconAt + QPoint(kIconSize - kDamageMarkSize, kIconSize - kDamageMarkSize));
        textLeft = cell.left() + CFileListCtrl::kNameIndent;
    }
    const QString text = CFileListModel::CellText(*row.get(), column);
    // Leaves a small margin on the right; the clamp keeps the width from going negative when the
    // column is narrower than its indent.
    const QRect textRect(textLeft, cell.top(), std::max(0, cell.right() - textLeft - 2), cell.height());
    painter->setPen(NameColor(*row.get()));
    const int key = CFileSelListBase::MakeTipKey(rowIndex, column);
    const bool cut = DrawElidedText(*painter, textRect, text);
    // A damage mark takes precedence over a cut text: its tip already begins with the full text,
    // and both would use the same key.
    if (damage.Marked()) {
        // Its tip tells why, over the whole cell.
        list_->SetTipRegion(key, cell, text + QLatin1Char('\n') + QString::fromStdString(DamageMarkText(damage)));
    } else if (cut) {
        list_->SetTipRegion(key, textRect, text);
    } else {
        // Drops a tip left from an earlier paint, for instance when the column was narrower and
        // the text was cut.
        list_->RemoveTipRegion(key);
    }
    painter->restore();
}

}  // namespace FileSelCtrl
