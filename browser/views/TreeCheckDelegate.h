// Draws a tree item's check mark with the skin's check-box pictures (1
// unchecked, 2 partly, 3 checked) where the style would put its own mark;
// without those pictures the style draws as usual.
#pragma once

#include <QStyledItemDelegate>

namespace FileSelCtrl {

class TreeCheckDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The skin picture of a check state.
    static int ImageOf(Qt::CheckState state);
};

}  // namespace FileSelCtrl
