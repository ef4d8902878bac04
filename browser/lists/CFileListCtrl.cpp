/*
 * Shows the list store as a striped report table with a sortable header and a check box in the
 * first column. Painting goes in layers: the stripes or the empty text first, then the cells
 * through the delegate, then the focus mark. Mouse and key events are turned into a row index and
 * passed to the shared list base, which talks to the store and the owner. The header calls back
 * through CheckAll and SortByColumn, while readiness and count changes go the other way, from the
 * list to the header.
 */
#include "browser/lists/CFileListCtrl.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "browser/lists/ListLook.h"
#include "browser/lists/ListPainting.h"
#include "browser/lists/ReportRowDelegate.h"
#include "browser/views/ViewFocus.h"

namespace FileSelCtrl {

namespace {
QColor C(platform::ui::ColorRef c) { return platform::ui::ToQColor(c); }
}  // namespace

// The header must be installed and the model set by InitView before the column widths are applied,
// because the sections exist only once the model reports its four columns.
CFileListCtrl::CFileListCtrl(QWidget* parent)
    : ListViewWindow<QTableView>(true, 4, parent), header_(new CHeaderCtrlEx(this)) {
    setHorizontalHeader(header_);
    header_->SetOwner(this);
    header_->setStretchLastSection(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    setShowGrid(false);
    setWordWrap(false);
    // Tab leaves the list for the page's other controls; the arrow keys move
    // among the rows.
    setTabKeyNavigation(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setItemDelegate(new ReportRowDelegate(this));
    setFrameShape(QFrame::NoFrame);
    // PaintBackground covers the whole viewport itself, so Qt need not fill it first.
    viewport()->setAutoFillBackground(false);
    InitView();
    for (int column = 0; column < 4; ++column) setColumnWidth(column, kDefaultWidths[column]);
    // A column dragged to a new width repaints every row at once.
    connect(header_, &QHeaderView::sectionResized, this, [this] { viewport()->update(); });
}

CFileListCtrl::~CFileListCtrl() {
    Detach();
    setModel(nullptr);
}

// The model's column count is fixed, so this only gives an existing column its width and header
// item; an index outside 0 to 3 returns -1.
int CFileListCtrl::InsertColumn(int index, const QString& caption, int width) {
    if (index < 0 || index >= Model().columnCount()) return -1;
    setColumnWidth(index, width);
    header_->AddItem(caption, index, index == 0, true);
    return index;
}

void CFileListCtrl::SetColumnTexts(const QStringList& captions) { header_->SetItemTexts(captions); }

void CFileListCtrl::CheckAll(bool checked) { Data().CheckAllRows(checked); }

void CFileListCtrl::SortByColumn(bool ascending, int column) {
    Data().Sort(ascending, column);
    viewport()->repaint();
    // The selection is a position, and after a sort that position may hold another row, so the
    // preview is given the row found there now.
    const int selected = SelectedIndex();
    if (selected >= 0 && Owner() != nullptr)
        if (RowRef row = Model().FetchRow(selected)) Owner()->ShowRowInPreview(row.get());
}

// Runs for each announced count, even an unchanged one, so the header's sort mark does not outlive
// an update of the list.
void CFileListCtrl::OnCountChanged() { header_->ClearSortMark(); }

void CFileListCtrl::SetReady(bool ready) {
    header_->EnableChecks(ready);
    CFileSelListBase::SetReady(ready);
}

QRect CFileListCtrl::CheckBoxRect(int row) const {
    const QRect cell = visualRect(Model().index(row, 0));
    if (!cell.isValid()) return {};
    // A row no taller than the box gets it at its top edge, which avoids a negative offset.
    const int top = cell.height() > kCheckBoxSize ? cell.top() + (cell.height() - kCheckBoxSize) / 2 : cell.top();
    return QRect(cell.left() + 15, top, kCheckBoxSize, kCheckBoxSize);
}

// Row and column together form the key, so each cell can have its own tip.
int CFileListCtrl::TipKeyAt(QPoint pos) const {
    const QModelIndex index = indexAt(pos);
    return index.isValid() ? MakeTipKey(index.row(), index.column()) : -1;
}

void CFileListCtrl::PaintBackground(QPainter& painter) const {
    // Stripes fill the whole viewport, below the last row as well, so a
    // short list keeps the pattern down to the bottom.
    const int height = viewport()->height();
    const int count = Model().ItemCount();
    int firstRow = 0;
    int y = 0;
    if (count > 0) {
        firstRow = rowAt(0);
        if (firstRow < 0) firstRow = count;  // scrolled past the end
        else y = rowViewportPosition(firstRow);
    }
    // The colour follows the row number, so a stripe moves with its row when scrolling. With 3
    // rows in a viewport 200 high, stripes 0 to 6 are drawn, the last starting at 192.
    for (int row = firstRow; y < height; ++row, y += kRowHeight)
        painter.fillRect(QRect(0, y, viewport()->width(), kRowHeight), C(StripeColor(row)));
    if (count == 0) {
        painter.setPen(QColor(105, 105, 105));
        painter.setFont(font());
        const std::string& text = IsReady() ? Look().emptyFolder : Look().waitLoading;
        painter.drawText(QRect(0, 0, viewport()->width(), kRowHeight), Qt::AlignCenter | Qt::TextSingleLine,
                         fontMetrics().elidedText(QString::fromStdString(text), Qt::ElideRight, viewport()->width()));
    }
}

void CFileListCtrl::paintEvent(QPaintEvent* e) {
    {
        // The inner block ends this painter before QTableView opens its own on the same viewport;
        // two active painters on one widget are not allowed.
        QPainter painter(viewport());
        PaintBackground(painter);
    }
    QTableView::paintEvent(e);
    DrawViewFocus(*this, true);
}

void CFileListCtrl::mousePressEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (e->button() == Qt::LeftButton && index.isValid() && IsReady() && CheckBoxRect(index.row()).contains(pos)) {
        ToggleRowCheck(index.row());
        return;  // the click only checks
    }
    // The owner hears of the click before the base class moves the selection, which in turn
    // updates the preview.
    if (Owner() != nullptr) Owner()->OnListClicked();
    QTableView::mousePressEvent(e);
}

void CFileListCtrl::mouseDoubleClickEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const QModelIndex index = indexAt(pos);
    // A point with no row passes -1, which OnDoubleClick refuses.
    OnDoubleClick(index.isValid() ? index.row() : -1, pos);
}

void CFileListCtrl::keyPressEvent(QKeyEvent* e) {
    // A key the focused header did not take goes on to the window, rows
    // untouched.
    if (header_->hasFocus()) {
        e->ignore();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        OnReturnKey();
        return;
    }
    QTableView::keyPressEvent(e);
}

void CFileListCtrl::contextMenuEvent(QContextMenuEvent* e) { ShowContextMenu(e->globalPos()); }

}  // namespace FileSelCtrl
