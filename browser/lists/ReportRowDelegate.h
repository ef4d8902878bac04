// Paints one cell of the report list from the list store's row: stripe or
// selection colour, check box and icon in the name column, the column's text
// cut with an ellipsis (registering a tooltip region when cut).
#pragma once

#include <QStyledItemDelegate>

namespace FileSelCtrl {

class CFileListCtrl;

class ReportRowDelegate : public QStyledItemDelegate {
public:
    explicit ReportRowDelegate(CFileListCtrl* list);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    CFileListCtrl* list_;
};

}  // namespace FileSelCtrl
