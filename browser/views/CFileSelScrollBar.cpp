/*
 * Paints a scroll bar from picture tiles and turns mouse input into scrolling. Painting and the
 * press, move and release handlers build a ScrollBarGeometry from Qt's current values and ask it
 * where the parts lie, so the layout itself is not stored. The handlers keep a state for each of
 * the three parts, and painting picks the strip by it. The strips are shared by all bars; setting
 * them repaints none.
 */
#include "browser/views/CFileSelScrollBar.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>

namespace FileSelCtrl {

namespace {

// Built at the first call rather than at program start, because QPixmap needs the running
// QGuiApplication.
CFileSelScrollBar::Strips& SharedStrips() {
    static CFileSelScrollBar::Strips strips;
    return strips;
}

// Tiles of the strips: first arrow, thumb, second arrow, track background.
struct Tiles {
    int first, thumb, second, track;
};
// Tile numbers count along the strip: with 9 pixel parts the vertical thumb, tile 2, is cut from x
// 18.
constexpr Tiles kVerticalTiles{1, 2, 0, 3};
constexpr Tiles kHorizontalTiles{6, 7, 5, 8};

}  // namespace

void CFileSelScrollBar::SetStrips(const Strips& strips) { SharedStrips() = strips; }

CFileSelScrollBar::CFileSelScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {
    // Without tracking, Qt reports moves only while a button is down, and hover would not show.
    setMouseTracking(true);
    // Promises Qt that paintEvent covers the whole widget, which its first fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool CFileSelScrollBar::AttachTo(QAbstractScrollArea* view) {
    if (!view) return false;
    // The view takes ownership of the new bars and deletes the ones they replace.
    view->setVerticalScrollBar(new CFileSelScrollBar(Qt::Vertical));
    view->setHorizontalScrollBar(new CFileSelScrollBar(Qt::Horizontal));
    return true;
}

QSize CFileSelScrollBar::sizeHint() const {
    const int s = SharedStrips().partSize;
    return orientation() == Qt::Vertical ? QSize(s, 3 * s) : QSize(3 * s, s);
}

ScrollBarGeometry CFileSelScrollBar::Geometry() const {
    ScrollBarGeometry g;
    g.vertical = orientation() == Qt::Vertical;
    g.partSize = SharedStrips().partSize;
    g.length = g.vertical ? height() : width();
    // Qt's range ends at the last position; the bar's own range includes the page.
    g.minimum = minimum();
    g.page = pageStep();
    // With Qt's range 0 to 90 and a page of 10 this gives 99, so the range covers 100 units and
    // the last page starts at 90.
    g.maximum = maximum() + pageStep() - 1;
    g.position = value();
    g.trackPosition = trackPos_;
    return g;
}

void CFileSelScrollBar::DrawTile(QPainter& p, const QPixmap& strip, int tile, const QRect& to, bool stretchMiddle) const {
    if (strip.isNull() || to.isEmpty()) return;
    const int s = SharedStrips().partSize;
    const QRect from(tile * s, 0, s, s);
    // Below 3 pixels a tile has no middle between its end rows, so it is scaled whole.
    if (!stretchMiddle || s < 3) {
        p.drawPixmap(to, strip, from);
        return;
    }
    // The thumb keeps its end rows (columns) and stretches the middle.
    if (orientation() == Qt::Vertical) {
        p.drawPixmap(QRect(to.left(), to.top(), s, 1), strip, QRect(from.left(), 0, s, 1));
        // With 9 pixel parts and a thumb 40 high, source rows 1 to 7 fill the 38 rows between the
        // two ends.
        p.drawPixmap(QRect(to.left(), to.top() + 1, s, to.height() - 2), strip, QRect(from.left(), 1, s, s - 2));
        p.drawPixmap(QRect(to.left(), to.bottom(), s, 1), strip, QRect(from.left(), s - 1, s, 1));
    } else {
        p.drawPixmap(QRect(to.left(), to.top(), 1, s), strip, QRect(from.left(), 0, 1, s));
        p.drawPixmap(QRect(to.left() + 1, to.top(), to.width() - 2, s), strip, QRect(from.left() + 1, 0, s - 2, s));
        p.drawPixmap(QRect(to.right(), to.top(), 1, s), strip, QRect(from.left() + s - 1, 0, 1, s));
    }
}

void CFileSelScrollBar::paintEvent(QPaintEvent*) {
    const Strips& strips = SharedStrips();
    const Tiles tiles = orientation() == Qt::Vertical ? kVerticalTiles : kHorizontalTiles;
    const ScrollBarGeometry g = Geometry();
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    DrawTile(p, strips.normal, tiles.track, rect(), false);
    auto stripOf = [&](int state) -> const QPixmap& {
        return state == kPressed ? strips.pressed : state == kHover ? strips.hover : strips.normal;
    };
    DrawTile(p, stripOf(states_[0]), tiles.first, g.FirstArrow(), false);
    DrawTile(p, stripOf(states_[2]), tiles.second, g.SecondArrow(), false);
    DrawTile(p, stripOf(states_[1]), tiles.thumb, g.Thumb(), true);
}

void CFileSelScrollBar::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint at = e->position().toPoint();
    const ScrollBarGeometry g = Geometry();
    const int hit = g.HitTest(at);
    // Clicks on the track do not scroll.
    if (hit == ScrollBarGeometry::kPageUp || hit == ScrollBarGeometry::kPageDown) return;
    if (hit == ScrollBarGeometry::kThumbTrack) {
        states_[1] = kPressed;
        dragging_ = true;
        dragStart_ = at;
        dragStartPos_ = value();
    } else if (hit == ScrollBarGeometry::kLineUp) {
        states_[0] = kPressed;
        triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else {
        states_[2] = kPressed;
        triggerAction(QAbstractSlider::SliderSingleStepAdd);
    }
    update();
}

// Qt sends a double click in place of the second press, so passing it on makes quick clicks on an
// arrow scroll each time. The thumb is left out; its drag starts from a plain press only.
void CFileSelScrollBar::mouseDoubleClickEvent(QMouseEvent* e) {
    if (Geometry().HitTest(e->position().toPoint()) == ScrollBarGeometry::kThumbTrack) return;
    mousePressEvent(e);
}

void CFileSelScrollBar::mouseMoveEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    if (dragging_) {
        // Measured from where the drag began, not from the last move, so rounding does not add up.
        const int next = Geometry().DragPosition(dragStartPos_, Along(at) - Along(dragStart_));
        if (next != trackPos_) {
            trackPos_ = next;
            setValue(next);
            update();
        }
        return;
    }
    const ScrollBarGeometry g = Geometry();
    const QRect parts[3] = {g.FirstArrow(), g.Thumb(), g.SecondArrow()};
    bool changed = false;
    for (int i = 0; i < 3; ++i) {
        // A pressed part keeps its look until release, even with the mouse outside it.
        if (states_[i] == kPressed) continue;
        const int want = parts[i].contains(at) ? kHover : kNormal;
        changed = changed || want != states_[i];
        states_[i] = want;
    }
    if (changed) update();
}

void CFileSelScrollBar::mouseReleaseEvent(QMouseEvent* e) {
    const ScrollBarGeometry g = Geometry();
    const QRect parts[3] = {g.FirstArrow(), g.Thumb(), g.SecondArrow()};
    for (int i = 0; i < 3; ++i)
        if (states_[i] == kPressed) states_[i] = parts[i].contains(e->position().toPoint()) ? kHover : kNormal;
    dragging_ = false;
    trackPos_ = -1;
    update();
}

void CFileSelScrollBar::leaveEvent(QEvent*) {
    for (int& state : states_)
        if (state == kHover) state = kNormal;
    update();
}

}  // namespace FileSelCtrl
