// The "Large icons" view of the right pane: a grid of cells, one per row of
// the current list store, each showing the picture's thumbnail (made by the
// thumbnail worker) or a large type icon, the name under it and a check box
// left of the name. Only cells in view are fetched and painted.
#pragma once

#include <QListView>

#include "browser/lists/CFileSelListBase.h"

namespace FileSelCtrl {

class CFileIconCtrl : public ListViewWindow<QListView> {
public:
    // Cell geometry: the picture box on top, the label band below it.
    static constexpr int kCellWidth = 132;
    static constexpr int kCellHeight = 136;
    static constexpr int kPictureHeight = 106;
    static constexpr int kLabelLeft = 20;
    static constexpr int kLargeIconSize = 48;

    explicit CFileIconCtrl(QWidget* parent = nullptr);
    ~CFileIconCtrl() override;

    // The select-all box of the right view.
    void CheckAll(bool checked);
    // The cell under a view point, or -1.
    int HitTestCell(QPoint pos) const;
    // The cell's outline, picture box, label band and check box (view coordinates).
    QRect CellRect(int index) const;
    static QRect PictureRect(const QRect& cell);
    static QRect LabelRect(const QRect& cell);
    static QRect CheckBoxRectOf(const QRect& cell);

    int GetFirstVisibleIndex() const override;
    int GetLastVisibleIndex() const override;
    int CellsPerPage() const;
    int TipKeyAt(QPoint pos) const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
};

}  // namespace FileSelCtrl
