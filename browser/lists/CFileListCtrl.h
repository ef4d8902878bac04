// The "Details" view of the right pane: one 32-pixel row per entry of the
// current list store with the columns Name, Date, Type and Size, striped
// backgrounds, a check box and an icon in the first column, texts cut with an
// ellipsis (full text in a tooltip), coloured names for compressed and
// encrypted files, and a centred text when the list is empty.
#pragma once

#include <QStringList>
#include <QTableView>

#include "browser/lists/CFileSelListBase.h"
#include "browser/lists/CHeaderCtrlEx.h"

namespace FileSelCtrl {

class CFileListCtrl : public ListViewWindow<QTableView>, public IHeaderOwner {
public:
    static constexpr int kRowHeight = 32;
    // Default column widths of Name, Date, Type and Size.
    static constexpr int kDefaultWidths[4] = {240, 160, 140, 100};

    explicit CFileListCtrl(QWidget* parent = nullptr);
    ~CFileListCtrl() override;

    // Adds the column's header item (check box only on column 0, every column sortable).
    int InsertColumn(int index, const QString& caption, int width);
    // Captions again after a language change.
    void SetColumnTexts(const QStringList& captions);

    // IHeaderOwner
    void CheckAll(bool checked) override;
    void SortByColumn(bool ascending, int column) override;

    void OnCountChanged() override;
    void SetReady(bool ready) override;
    int TipKeyAt(QPoint pos) const override;

    CHeaderCtrlEx& Header() { return *header_; }
    // The check box square of a row (view coordinates); empty when the row is not laid out.
    QRect CheckBoxRect(int row) const;
    // Where column 0's name text starts, right of the check box and icon.
    static constexpr int kNameIndent = 52;
    static constexpr int kTextIndent = 6;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void PaintBackground(QPainter& painter) const;

    CHeaderCtrlEx* header_;
};

}  // namespace FileSelCtrl
