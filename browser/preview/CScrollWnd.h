// A window with its own horizontal and vertical scroll bars over a content
// size: the bars are hidden when the content fits, and a moved bar reports
// its new position to the subclass. Positions are full ints.
#pragma once

#include <QScrollBar>
#include <QWidget>

namespace FileSelCtrl {

class CScrollWnd : public QWidget {
public:
    explicit CScrollWnd(QWidget* parent = nullptr);

    // (-1, -1): the content needs no bars.
    void SetContentSize(int width, int height);
    // A bar is shown when the content is wider (higher) than the view area.
    void UpdateScrollBars();
    // The bar's range is 0 .. max - page, so the last position still shows a page.
    void SetHorzRange(int max);
    void SetVertRange(int max);
    void SetHorzPage(int page);
    void SetVertPage(int page);

    QScrollBar& HorzBar() { return horz_; }
    QScrollBar& VertBar() { return vert_; }
    // The client area less the shown bars.
    QSize ViewSize() const;

protected:
    virtual void OnHScrolled(int) {}
    virtual void OnVScrolled(int) {}
    void resizeEvent(QResizeEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void PlaceBars();

    QSize content_{-1, -1};

private:
    void ApplyRange(QScrollBar& bar, int max, int page);

    QScrollBar horz_{Qt::Horizontal, this};
    QScrollBar vert_{Qt::Vertical, this};
    int horzMax_ = 0, vertMax_ = 0;
    int horzPage_ = 10, vertPage_ = 10;
};

}  // namespace FileSelCtrl
