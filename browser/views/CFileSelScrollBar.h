// A skinned scroll bar: a QScrollBar that paints itself from the browser's
// three strip pictures (normal, hover, pressed) and scrolls only by its
// arrows and its thumb. Put on a tree or list with AttachTo.
#pragma once

#include <QPixmap>
#include <QScrollBar>

#include "browser/views/ScrollBarGeometry.h"

class QAbstractScrollArea;

namespace FileSelCtrl {

class CFileSelScrollBar : public QScrollBar {
public:
    // The strips shared by every bar (tiles of partSize squares in a row).
    struct Strips {
        QPixmap normal, hover, pressed;
        int partSize = 9;
    };
    static void SetStrips(const Strips& strips);

    CFileSelScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    // Gives the view skinned bars in both directions.
    static bool AttachTo(QAbstractScrollArea* view);

    // The scroll state in the bar's own terms (range including the page).
    ScrollBarGeometry Geometry() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    enum PartState { kNormal = 0, kPressed = 1, kHover = 2 };
    int Along(QPoint p) const { return orientation() == Qt::Vertical ? p.y() : p.x(); }
    void DrawTile(QPainter& p, const QPixmap& strip, int tile, const QRect& to, bool stretchMiddle) const;

    int states_[3] = {kNormal, kNormal, kNormal};  // first arrow, thumb, second arrow
    bool dragging_ = false;
    QPoint dragStart_;
    int dragStartPos_ = 0;
    int trackPos_ = -1;
};

}  // namespace FileSelCtrl
