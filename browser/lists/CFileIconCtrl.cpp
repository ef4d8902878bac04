/*
 * Shows the current list store as a grid of icon cells and turns mouse and key input into
 * selection, check marks and previews. A viewport point is mapped to a row number through the
 * view's index, and the row number back to a cell rectangle from which the picture, label and
 * check box areas are cut. Rows are not kept here: the inherited model fetches them by index and
 * the delegate paints them. The constructor sets up the grid and then calls InitView, which
 * connects the model; the destructor undoes this by leaving the store and dropping the model.
 */
#include "browser/lists/CFileIconCtrl.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "browser/lists/IconCellDelegate.h"
#include "browser/lists/ListLook.h"
#include "browser/lists/ListPainting.h"
#include "browser/views/ViewFocus.h"

namespace FileSelCtrl {

namespace {
// Room between cells (the frame's shadow lies below the cell).
constexpr int kGridWidth = CFileIconCtrl::kCellWidth + 8;
// With cells of 132 by 136 the grid step is 140 by 144.
constexpr int kGridHeight = CFileIconCtrl::kCellHeight + 8;
}  // namespace

CFileIconCtrl::CFileIconCtrl(QWidget* parent) : ListViewWindow<QListView>(false, 1, parent) {
    setViewMode(QListView::IconMode);
    // Static movement and uniform sizes: the grid is computed, never measured
    // row by row, so a million rows cost nothing until they are shown.
    setMovement(QListView::Static);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setGridSize(QSize(kGridWidth, kGridHeight));
    setSelectionRectVisible(false);
    // Tab leaves the view; the arrow keys move among the icons.
    setTabKeyNavigation(false);
    setItemDelegate(new IconCellDelegate(this));
    setFrameShape(QFrame::NoFrame);
    InitView();
}

// The model belongs to the list base, so the view lets go of it here while both still exist.
CFileIconCtrl::~CFileIconCtrl() {
    Detach();
    setModel(nullptr);
}

void CFileIconCtrl::CheckAll(bool checked) { Data().CheckAllRows(checked); }

int CFileIconCtrl::HitTestCell(QPoint pos) const {
    const QModelIndex index = indexAt(pos);
    return index.isValid() ? index.row() : -1;
}

// Centres the fixed-size cell across the area the view gives the index: an area 140 wide puts the
// cell 4 pixels in. Without such an area the result is empty and contains no point.
QRect CFileIconCtrl::CellRect(int index) const {
    const QRect bounds = visualRect(Model().index(index, 0));
    if (!bounds.isValid()) return {};
    return QRect(bounds.left() + (bounds.width() - kCellWidth) / 2, bounds.top(), kCellWidth, kCellHeight);
}

QRect CFileIconCtrl::PictureRect(const QRect& cell) { return QRect(cell.left(), cell.top(), kCellWidth, kPictureHeight); }

// Both corners are inclusive, so the band covers rows 107 to 135 of the cell, and row 106 stays
// free below the picture, which ends at 105.
QRect CFileIconCtrl::LabelRect(const QRect& cell) {
    return QRect(QPoint(cell.left() + kLabelLeft, cell.top() + 107), QPoint(cell.left() + kCellWidth - 1, cell.top() + 135));
}

QRect CFileIconCtrl::CheckBoxRectOf(const QRect& cell) {
    return QRect(cell.left() + 4, cell.top() + kPictureHeight + (kCellHeight - kPictureHeight - kCheckBoxSize) / 2,
                 kCheckBoxSize, kCheckBoxSize);
}

// Divides by the cell size, not the larger grid step, and adds one each way, so it leans high: 700
// by 600 gives (5 + 1) * (4 + 1) = 30.
int CFileIconCtrl::CellsPerPage() const {
    return (viewport()->width() / kCellWidth + 1) * (viewport()->height() / kCellHeight + 1);
}

int CFileIconCtrl::GetFirstVisibleIndex() const {
    const QModelIndex first = indexAt(QPoint(kGridWidth / 2, kGridHeight / 2));
    if (first.isValid()) return first.row();
    const QModelIndex corner = indexAt(QPoint(kGridWidth / 2, 1));
    return corner.isValid() ? corner.row() : 0;
}

// An estimate that can pass the last row; the model's RowsChanged trims a repaint range to the
// item count.
int CFileIconCtrl::GetLastVisibleIndex() const { return GetFirstVisibleIndex() + CellsPerPage(); }

int CFileIconCtrl::TipKeyAt(QPoint pos) const { return HitTestCell(pos); }

void CFileIconCtrl::paintEvent(QPaintEvent* e) {
    if (Model().ItemCount() == 0) {
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), platform::ui::ToQColor(Look().viewBackground));
        painter.setPen(QColor(105, 105, 105));
        const std::string& text = IsReady() ? Look().emptyFolder : Look().waitLoading;
        const QRect area = viewport()->rect().translated(0, 5);
        painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                         fontMetrics().elidedText(QString::fromStdString(text), Qt::ElideRight, area.width()));
    } else {
        QListView::paintEvent(e);
    }
    DrawViewFocus(*this, false);
}

void CFileIconCtrl::mousePressEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const int index = HitTestCell(pos);
    if (index < 0) {
        if (Owner() != nullptr) Owner()->OnListClicked();
        QListView::mousePressEvent(e);
        return;
    }
    const QRect cell = CellRect(index);
    if (!cell.contains(pos)) return;  // between cells: nothing at all
    // Until the view is ready the box is not live, and a click on it selects the cell like any
    // other point.
    if (e->button() == Qt::LeftButton && IsReady() && CheckBoxRectOf(cell).contains(pos)) {
        ToggleRowCheck(index);
        return;
    }
    if (Owner() != nullptr) Owner()->OnListClicked();
    QListView::mousePressEvent(e);
}

void CFileIconCtrl::mouseDoubleClickEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const int index = HitTestCell(pos);
    if (index < 0) return;
    // The check-box strip is measured from the cell's own left edge.
    const QRect cell = CellRect(index);
    OnDoubleClick(index, QPoint(pos.x() - cell.left(), pos.y()));
}

void CFileIconCtrl::keyPressEvent(QKeyEvent* e) {
    // Return is used up here even when OnReturnKey declines it.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        OnReturnKey();
        return;
    }
    QListView::keyPressEvent(e);
}

void CFileIconCtrl::contextMenuEvent(QContextMenuEvent* e) { ShowContextMenu(e->globalPos()); }

}  // namespace FileSelCtrl
