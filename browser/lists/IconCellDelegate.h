// Paints one cell of the icon view from the list store's row: the label band,
// the thumbnail or type icon, the deleted mark, the frame and shadow, the name
// cut with an ellipsis (registering a tooltip region when cut) and the check box.
#pragma once

#include <QStyledItemDelegate>

namespace FileSelCtrl {

class CFileIconCtrl;

class IconCellDelegate : public QStyledItemDelegate {
public:
    explicit IconCellDelegate(CFileIconCtrl* view);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    CFileIconCtrl* view_;
};

}  // namespace FileSelCtrl
