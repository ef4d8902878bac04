/*
 * Watches an owner widget through an event filter and shows or hides a text pop-up according to
 * the mouse events it sees. Create must come first: it installs the filter and wires the hover
 * timer and the slide animation. In hover mode a resting mouse only raises a notice and showing is
 * left to the owner; in follow mode the tip opens by itself with the fixed text. Both ways of
 * showing end in ShowAt, which lays the text out, places it and starts the growth.
 */
#include "browser/views/CFileSelToolTip.h"

#include <QCursor>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "browser/views/TipTextLayout.h"
#include "platform/ui/HandOff.h"

#include <algorithm>

namespace FileSelCtrl {

namespace {
const QColor kBackground(226, 231, 167);
}  // namespace

// Defined here, like the destructor, because the header only declares TipTextLayout and unique_ptr
// needs the whole type to delete it.
CFileSelToolTip::CFileSelToolTip() = default;

CFileSelToolTip::~CFileSelToolTip() {
    if (owner_) owner_->removeEventFilter(this);
}

bool CFileSelToolTip::Create(QWidget* owner, int mode, const QString& text, Notify notify) {
    if (!owner) return false;
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowOpacity(kOpacity / 255.0);
    // Kept as a plain pointer, so the owner must outlive the tip.
    owner_ = owner;
    mode_ = mode;
    text_ = text;
    notify_ = std::move(notify);
    setFont(owner->font());
    owner->setMouseTracking(true);
    owner->installEventFilter(this);
    slide_.setTargetObject(this);
    slide_.setPropertyName("geometry");
    slide_.setDuration(kSlideMs);
    hover_.setSingleShot(true);
    connect(&hover_, &QTimer::timeout, this, [this] {
        tracking_ = false;
        if (notify_) notify_(kHovered, lastPos_);
    });
    return true;
}

// On a 1920 by 1080 screen starting at (0, 0), a 100 by 20 tip for cursor (1900, 500) first gets
// (1908, 516), passes the right edge and moves to x 1808. For cursor (500, 1070) it gets y 1086,
// passes the bottom and moves to 1049, ending just above the cursor.
QPoint CFileSelToolTip::Place(QPoint cursor, QSize tip, const QRect& screen) {
    QPoint at = cursor + QPoint(8, 16);
    const bool pastRight = at.x() + tip.width() > screen.right() + 1;
    const bool pastBottom = at.y() + tip.height() > screen.bottom() + 1;
    if (pastRight) {
        at.rx() -= tip.width();
        if (pastBottom) {
            at.ry() -= tip.height() + 17;
            at.rx() -= 8;
        }
    } else if (pastBottom) {
        at.ry() -= tip.height() + 17;
    }
    // A tip wider or taller than the room beside the cursor still starts on
    // the screen: its start is never cut off.
    at.setX(std::max(std::min(at.x(), screen.right() + 1 - tip.width()), screen.left()));
    at.setY(std::max(std::min(at.y(), screen.bottom() + 1 - tip.height()), screen.top()));
    return at;
}

// Gives 960 on a 1920 pixel screen, but 320 on a 500 pixel one.
int CFileSelToolTip::WrapWidth(int screenWidth) { return std::max(screenWidth / 2, kMinWrapWidth); }

namespace {

// The rectangle's border around the text: 5 pixels left and right, 2 above
// and below.
constexpr QSize kTextMargins(10, 4);

QRect FrameOf(const TipTextLayout& layout, QPoint cursor, const QRect& screen) {
    const QSize size = layout.Size() + kTextMargins;
    return QRect(CFileSelToolTip::Place(cursor, size, screen), size);
}

}  // namespace

QRect CFileSelToolTip::Frame(const QString& text, const QFont& font, QPoint cursor, const QRect& screen) {
    return FrameOf(TipTextLayout(text, font, WrapWidth(screen.width())), cursor, screen);
}

void CFileSelToolTip::Show(const QString& text, const QRect& rect) { ShowAt(text, rect, QCursor::pos()); }

void CFileSelToolTip::ShowAt(const QString& text, const QRect& rect, QPoint cursor) {
    text_ = text;
    toolRect_ = rect;
    if (!owner_) return;
    QScreen* screen = owner_->screen() ? owner_->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, a huge area is used so that its edges do not move the tip.
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1 << 20, 1 << 20);
    layout_ = std::make_unique<TipTextLayout>(text_, font(), WrapWidth(area.width()));
    const QRect target = FrameOf(*layout_, cursor, area);
    if (isVisible()) {
        slide_.stop();
        setGeometry(target);
        repaint();
        return;
    }
    // A new tip grows out of its centre; a shown one changes in place.
    slide_.stop();
    slide_.setStartValue(QRect(target.center(), QSize(1, 1)));
    slide_.setEndValue(target);
    // Set before show(), or the window could appear for a moment with the geometry of the last
    // tip.
    setGeometry(slide_.startValue().toRect());
    show();
    slide_.start();
}

QRect CFileSelToolTip::TargetRect() const { return slide_.state() == QAbstractAnimation::Running ? slide_.endValue().toRect() : geometry(); }

void CFileSelToolTip::Hide() {
    slide_.stop();
    tracking_ = false;
    hover_.stop();
    if (isVisible()) hide();
}

void CFileSelToolTip::OnOwnerMouseMove(QPoint pos) {
    lastPos_ = pos;
    if (isVisible()) {
        if (mode_ == kFollowMode || toolRect_.contains(pos)) return;
        // Having no notify function counts as a no, so the tip hides.
        const bool keep = notify_ && notify_(kLeftToolRect, pos);
        if (!keep) {
            slide_.stop();
            hide();
        }
        return;
    }
    if (!tracking_) tracking_ = true;
    // The hover notice comes once the mouse rests on the owner for a while.
    if (mode_ == kHoverMode) hover_.start(kHoverMs);
    if (mode_ == kFollowMode && !shown_) {
        ShowAt(text_, QRect(), owner_->mapToGlobal(pos));
        shown_ = true;
    }
}

bool CFileSelToolTip::eventFilter(QObject* watched, QEvent* e) {
    if (watched != owner_) return false;
    platform::ui::HandOffAcquire(watched);  // messages posted to the list from other threads pass here
    switch (e->type()) {
        case QEvent::MouseMove:
            OnOwnerMouseMove(static_cast<QMouseEvent*>(e)->position().toPoint());
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            // Clicks and the wheel leave shown_ set, so in follow mode the tip stays away until
            // the mouse leaves the owner or the owner loses focus.
            slide_.stop();
            if (isVisible()) hide();
            hover_.stop();
            break;
        case QEvent::Leave:
            Hide();
            shown_ = false;
            break;
        case QEvent::FocusOut:
            tracking_ = false;
            shown_ = false;
            break;
        default:
            break;
    }
    // The filter only listens; the owner still gets each event.
    return false;
}

void CFileSelToolTip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    // No layout exists before the first ShowAt. While the tip grows, the full-size text is cut off
    // by the smaller window.
    if (layout_) layout_->Draw(p, QPointF(1, 1));
}

}  // namespace FileSelCtrl
