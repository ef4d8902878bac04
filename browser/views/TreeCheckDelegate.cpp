/*
 * Takes only the check mark away from the style: background, icon and text are still the style's
 * work, done from a copy of the option, and the skin picture is drawn last.
 */
#include "browser/views/TreeCheckDelegate.h"

#include <QApplication>
#include <QPainter>

#include "browser/views/BrowserPictures.h"

namespace FileSelCtrl {

int TreeCheckDelegate::ImageOf(Qt::CheckState state) {
    return state == Qt::Checked ? 3 : state == Qt::PartiallyChecked ? 2 : 1;
}

void TreeCheckDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const ImageList& checks = Pictures().checkState;
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    if (checks.IsEmpty() || !(opt.features & QStyleOptionViewItem::HasCheckIndicator)) {
        // The base class gets the caller's option, since it fills in its own copy from the index.
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The mark keeps the place the style gives it (clicks are tested there);
    // icon and text are drawn right of it.
    const QRect mark = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
    const Qt::CheckState state = opt.checkState;
    // The mark's place and state are read before this, while the option still has the feature;
    // left in, the style would draw its own mark too.
    opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    opt.rect.setLeft(mark.right() + 1);
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    // Centres the picture: a mark from x 4 to 16 has its centre at 10, so a picture 13 wide starts
    // at 10 - 6 = 4.
    const QPoint at(mark.center().x() - checks.ImageWidth() / 2, mark.center().y() - checks.ImageHeight() / 2);
    checks.Draw(*painter, ImageOf(state), at);
}

}  // namespace FileSelCtrl
