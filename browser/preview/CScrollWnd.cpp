/*
 * Keeps two child scroll bars in step with a content size and a page size that the subclass sets.
 * A change of a bar's value, by the user or by a shrinking range, reaches the subclass through
 * OnHScrolled or OnVScrolled.
 */
#include "browser/preview/CScrollWnd.h"

#include <QWheelEvent>
#include <algorithm>

namespace FileSelCtrl {

CScrollWnd::CScrollWnd(QWidget* parent) : QWidget(parent) {
    horz_.hide();
    vert_.hide();
    QObject::connect(&horz_, &QScrollBar::valueChanged, this, [this](int v) { OnHScrolled(v); });
    QObject::connect(&vert_, &QScrollBar::valueChanged, this, [this](int v) { OnVScrolled(v); });
}

void CScrollWnd::SetContentSize(int width, int height) { content_ = QSize(width, height); }

void CScrollWnd::UpdateScrollBars() {
    const bool noBars = content_.width() < 0 && content_.height() < 0;
    horz_.setVisible(!noBars && content_.width() != 0 && content_.width() > width());
    vert_.setVisible(!noBars && content_.height() != 0 && content_.height() > height());
    PlaceBars();
}

// Depends on which bars are visible now, so UpdateScrollBars sets visibility before PlaceBars uses
// this.
QSize CScrollWnd::ViewSize() const {
    return {width() - (vert_.isVisible() ? vert_.sizeHint().width() : 0),
            height() - (horz_.isVisible() ? horz_.sizeHint().height() : 0)};
}

void CScrollWnd::PlaceBars() {
    const int bw = vert_.sizeHint().width(), bh = horz_.sizeHint().height();
    const QSize view = ViewSize();
    horz_.setGeometry(0, height() - bh, view.width(), bh);
    vert_.setGeometry(width() - bw, 0, bw, view.height());
}

// With max 1000 and page 400 the range is 0 to 600; a page larger than max gives 0 to 0, never a
// negative end.
void CScrollWnd::ApplyRange(QScrollBar& bar, int max, int page) {
    bar.setPageStep(std::max(page, 1));
    bar.setRange(0, std::max(max - page, 0));
}

// These four remember their own number and reuse the other one, so page and range may be set in
// either order.
void CScrollWnd::SetHorzRange(int max) { ApplyRange(horz_, horzMax_ = max, horzPage_); }
void CScrollWnd::SetVertRange(int max) { ApplyRange(vert_, vertMax_ = max, vertPage_); }
void CScrollWnd::SetHorzPage(int page) { ApplyRange(horz_, horzMax_, horzPage_ = page); }
void CScrollWnd::SetVertPage(int page) { ApplyRange(vert_, vertMax_, vertPage_ = page); }

void CScrollWnd::resizeEvent(QResizeEvent*) { UpdateScrollBars(); }

// One notch up lowers the value by 120; setValue stops at the ends of the range.
void CScrollWnd::wheelEvent(QWheelEvent* e) {
    // The raw delta (120 a notch) taken as pixels.
    if (vertPage_ < vertMax_) vert_.setValue(vert_.value() - e->angleDelta().y());
    e->accept();
}

}  // namespace FileSelCtrl
