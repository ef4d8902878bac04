/*
 * Turns Qt events into window messages and answers them for a widget that draws and drives skin
 * items. The mouse, wheel, resize and leave overrides pack their data into wParam and lParam and
 * call the virtual WindowProc, which leads through DefWndProc to the handlers; painting, keys and
 * focus bypass it. The mouse handlers find the item under the pointer in items_, change its state
 * and ask for a repaint, and OnPaint composes the picture in surface_. Create must come first:
 * surface_ stays null until OnSize runs with created_ set and a size above zero.
 */
#include "app/skin/UiSdkWndBase.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include "app/ResourceManager.h"
#include "app/ResourceXml.h"
#include "app/skin/PreviewPaneFlag.h"
#include "app/skin/SkinItemFactory.h"

// DrawFooterImage reads this at each paint and takes footerB_ when it is nonzero, so a change
// shows only once the window repaints.
std::atomic<int> PreviewPaneShown{0};

namespace UiCtrl {

using namespace platform::ui;

namespace {
constexpr int kBandHeight = 50;
// Packs x into the low word and y into the high word, the layout the handlers unpack for HitTest:
// (30, 12) becomes 0x000C001E.
LParam PointOf(const QMouseEvent* e) {
    return MakeLParam(e->position().toPoint().x(), e->position().toPoint().y());
}
}  // namespace

bool DrawGradientRect(Canvas& dc, const Rect& rect, ColorRef from, ColorRef to, bool vertical) {
    dc.GradientRect(rect, from, to, vertical);
    return true;
}

UiSdkWndBase::UiSdkWndBase(const char* className, int gradientFlag, int footerFlag, unsigned classStyle)
    : className_(className != nullptr ? className : ""),
      gradient_(gradientFlag != 0),
      footer_(footerFlag != 0),
      classStyle_(classStyle) {
    setObjectName(QString::fromStdString(className_));
    // Without tracking, Qt reports moves only while a button is held, and items would not light up
    // under the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);  // OnPaint covers everything: no erase
    if (footer_) {
        footerA_ = ResourceManager::GetInstance()->LoadResourceImage(525, kResourceBitmap);
        footerB_ = ResourceManager::GetInstance()->LoadResourceImage(541, kResourceBitmap);
    }
}

UiSdkWndBase::~UiSdkWndBase() {
    // hovered_ points at an item that items_ owns, so it is dropped before the items go.
    hovered_ = nullptr;
    items_.clear();
}

int UiSdkWndBase::Create(QWidget* parent, int left, int top, int right, int bottom, unsigned style) {
    // A repeated call keeps the first parent and geometry and only runs OnSize. That call is
    // needed because Qt holds back the resize event of a hidden widget, which would leave it
    // without a surface.
    if (!created_) {
        setParent(parent);
        setGeometry(left, top, right - left, bottom - top);
        created_ = true;
        if (style & WS_VISIBLE) show();
    }
    return OnSize(0, 0);
}

int UiSdkWndBase::OnLanguageChanged() { return 0; }

LResult UiSdkWndBase::OnMessage(unsigned msg, WParam wParam, LParam lParam) {
    return WindowProc(msg, wParam, lParam);
}

LResult UiSdkWndBase::WindowProc(unsigned msg, WParam wParam, LParam lParam) {
    return DefWndProc(msg, wParam, lParam);
}

// The handlers' results are dropped: a message answers 0 whether handled or unknown, except
// WM_ERASEBKGND, whose 1 says that no erasing is needed.
LResult UiSdkWndBase::DefWndProc(unsigned msg, WParam wParam, LParam lParam) {
    switch (msg) {
        case WM_SIZE: OnSize(wParam, lParam); return 0;
        case WM_LBUTTONDBLCLK: OnSize(wParam, lParam); return 0;
        case WM_ERASEBKGND: return 1;
        case WM_MOUSEMOVE: OnMouseMove(wParam, lParam); return 0;
        case WM_LBUTTONDOWN: OnLButtonDown(wParam, lParam); return 0;
        case WM_LBUTTONUP: OnLButtonUp(wParam, lParam); return 0;
        case WM_MOUSEWHEEL: OnMouseWheel(wParam, lParam); return 0;
        case WM_MOUSELEAVE: OnMouseLeave(wParam, lParam); return 0;
        default: return 0;
    }
}

int UiSdkWndBase::OnSize(WParam, LParam) {
    if (width() <= 0 || height() <= 0) return 0;
    if (!created_) return 0;
    // A new QImage holds undefined pixels, which is why OnPaint starts with a white fill. An
    // unchanged size keeps the old image.
    if (surface_.size() != size()) surface_ = QImage(size(), QImage::Format_RGB32);
    update();
    return 1;
}

int UiSdkWndBase::OnPaint(Canvas& dc) {
    if (surface_.isNull()) return 1;
    {
        // The inner block ends this painter before surface_ is copied to the window.
        QPainter p(&surface_);
        Canvas mem(p);
        mem.FillRect(Rect{0, 0, surface_.width(), surface_.height()}, Rgb(255, 255, 255));
        // The order is the stacking: items cover the background, the footer picture covers items
        // that reach into its band, and the focus mark lies on top.
        DrawBackground(mem);
        DrawAll(items_, mem);
        DrawFooterImage(mem);
        if (hasFocus()) focus_.Draw(items_, mem);
    }
    // The copy leaves out the outer columns and the bottom row. With a 100 by 80 surface, 98 by 79
    // pixels land at x 1 to 98 and y 0 to 78; columns 0 and 99 and row 79 keep the white of
    // paintEvent.
    dc.Painter().drawImage(QPoint(1, 0), surface_, QRect(0, 0, surface_.width() - 2, surface_.height() - 1));
    return 1;
}

int UiSdkWndBase::DrawBackground(Canvas& dc) {
    if (!gradient_) return 0;
    const int w = width(), h = height();
    // With a height of 400 the band runs from y 350 to 400, and its separator line lies at 350.
    DrawGradientRect(dc, Rect{0, h - kBandHeight, w, h}, Rgb(242, 242, 242), Rgb(254, 254, 254), true);
    dc.Line(0, h - kBandHeight, w, h - kBandHeight, Rgb(230, 230, 230));
    return 0;
}

int UiSdkWndBase::DrawFooterImage(Canvas& dc) {
    if (!footer_) return 0;
    const int w = width(), h = height();
    ResourceManager::DrawImage(&dc, PreviewPaneShown.load() != 0 ? footerB_ : footerA_, 0, h - kBandHeight, w, h,
                               Rgb(255, 255, 255));
    return 0;
}

int UiSdkWndBase::OnMouseMove(WParam wParam, LParam lParam) {
    tracking_ = true;  // Qt reports every leave; the flag keeps the routine's shape
    UiItem* hit = HitTest(items_, static_cast<int>(LowWord(lParam)), static_cast<int>(HighWord(lParam)));
    bool changed = false;
    // Going from item A to item B resets A and lights B; further moves within B are passed to B
    // without a repaint from here; moving off B onto bare ground resets it.
    if (hit != nullptr && hit != hovered_) {
        if (hovered_ != nullptr) hovered_->SetState(kStateNormal, nullptr);
        hovered_ = hit;
        // Only an item in its normal state lights up, so a pressed one keeps its look.
        if (hit->GetState() == kStateNormal) hit->SetState(kStateHover, nullptr);
        changed = true;
    } else if (hit != nullptr) {
        hit->OnMouseMove(wParam, lParam);
    } else if (hovered_ != nullptr) {
        hovered_->SetState(kStateNormal, nullptr);
        hovered_ = nullptr;
        changed = true;
    }
    if (changed) update();
    return 1;
}

int UiSdkWndBase::OnMouseLeave(WParam, LParam) {
    tracking_ = false;
    // No further move arrives once the pointer is outside, so the lit item has to be reset here.
    if (hovered_ != nullptr) hovered_->SetState(kStateNormal, nullptr);
    hovered_ = nullptr;
    update();
    return 1;
}

int UiSdkWndBase::OnLButtonDown(WParam wParam, LParam lParam) {
    focus_.Clear();
    setFocus(Qt::MouseFocusReason);
    UiItem* hit = HitTest(items_, static_cast<int>(LowWord(lParam)), static_cast<int>(HighWord(lParam)));
    if (hit != nullptr && hit->IsEnabled()) {
        hit->SetState(kStatePressed, nullptr);
        hit->OnMouseLBtnDown(wParam, lParam);
        update();
    }
    return 1;
}

int UiSdkWndBase::OnLButtonUp(WParam wParam, LParam lParam) {
    UiItem* hit = HitTest(items_, static_cast<int>(LowWord(lParam)), static_cast<int>(HighWord(lParam)));
    if (hit != nullptr) {
        hit->OnMouseLBtnUp(wParam, lParam);
        update();
    }
    return 1;
}

int UiSdkWndBase::OnMouseWheel(WParam, LParam) { return 1; }

int UiSdkWndBase::LoadSkinItems(const char* elementName, QWidget* owner, ItemMap& items, void*) {
    return BuildSkinItems(GetResourceXmlNode(elementName), owner, items);
}

void UiSdkWndBase::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    // The window paints without erasing first; what a page's drawing leaves
    // out (its edge pixels, a page that has no picture yet) must not keep
    // what the previous page left there.
    p.fillRect(event->rect(), Qt::white);
    Canvas dc(p);
    OnPaint(dc);
}

void UiSdkWndBase::resizeEvent(QResizeEvent*) { WindowProc(WM_SIZE, 0, MakeLParam(width(), height())); }

void UiSdkWndBase::mouseMoveEvent(QMouseEvent* e) {
    WindowProc(WM_MOUSEMOVE, static_cast<WParam>(e->buttons().toInt()), PointOf(e));
}

void UiSdkWndBase::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) WindowProc(WM_LBUTTONDOWN, 1, PointOf(e));
}

void UiSdkWndBase::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) WindowProc(WM_LBUTTONUP, 0, PointOf(e));
}

void UiSdkWndBase::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // Without CS_DBLCLKS a second click is just another press.
    WindowProc((classStyle_ & CS_DBLCLKS) ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, 1, PointOf(e));
}

void UiSdkWndBase::wheelEvent(QWheelEvent* e) {
    const int delta = e->angleDelta().y();
    // The delta travels as a signed 16-bit value in the high word: one notch down is -120, or
    // 0xFF88, so a reader must sign-extend it. The position is relative to this widget, as in the
    // other mouse messages.
    WindowProc(WM_MOUSEWHEEL, MakeWParam(0, static_cast<unsigned>(static_cast<std::int16_t>(delta))),
               MakeLParam(e->position().toPoint().x(), e->position().toPoint().y()));
}

void UiSdkWndBase::leaveEvent(QEvent*) { WindowProc(WM_MOUSELEAVE, 0, 0); }

bool UiSdkWndBase::focusNextPrevChild(bool next) { return MoveWindowFocus(window(), next); }

void UiSdkWndBase::keyPressEvent(QKeyEvent* e) {
    // Space presses the focused item; Return only one that takes it, else it
    // goes on to the window, whose default button it presses.
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // Press and PressByReturn act as well as answer, so they stand last in each test and run only
    // when key and modifiers fit.
    const bool pressed = e->modifiers() == Qt::NoModifier &&
                         ((e->key() == Qt::Key_Space && focus_.Press(items_)) || (enter && focus_.PressByReturn(items_)));
    if (pressed) {
        update();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);  // on to the window
}

void UiSdkWndBase::focusOutEvent(QFocusEvent* e) {
    // OnPaint draws the focus mark only while the window has focus, so losing it needs a repaint.
    update();
    QWidget::focusOutEvent(e);
}

}  // namespace UiCtrl
