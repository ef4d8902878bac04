/*
 * Paints a button from a state colour, an optional bitmap cell and a caption, and derives its
 * state from Qt's mouse events. A mouse move restarts a short timer; when it fires, OnMouseHover
 * sets the hover flags, which leaveEvent takes back. paintEvent refreshes pressed_ and disabled_
 * before Colour and DrawCaptionText read them, so those two depend on being called from it. Clicks
 * arrive through Qt's clicked signal and end in OnClicked.
 */
#include "app/skin/CMsBtn.h"

#include <QMouseEvent>
#include <QPainter>

#include "app/ResourceManager.h"
#include "platform/ui/MessageTarget.h"

using namespace platform::ui;

CMsBtn::CMsBtn(QWidget* parent, unsigned buttonStyle) : QAbstractButton(parent), checkBox_((buttonStyle & 2) != 0) {
    SetDefaultColors();
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);  // paintEvent covers the whole button
    hoverTimer_.setSingleShot(true);
    hoverTimer_.setInterval(10);
    connect(&hoverTimer_, &QTimer::timeout, this, [this] {
        if (inside_) OnMouseHover();
    });
    connect(this, &QAbstractButton::clicked, this, [this] { OnClicked(); });
}

void CMsBtn::SetDefaultColors() {
    const QPalette& pal = palette();
    const ColorRef face = FromQColor(pal.color(QPalette::Button));
    const ColorRef text = FromQColor(pal.color(QPalette::ButtonText));
    const ColorRef shadow = FromQColor(pal.color(QPalette::Mid));
    colours_ = {face, text, face, text, face, text, face, shadow};
}

void CMsBtn::SetBitmap(int bitmapId, const Rect& normal, const Rect& hover, const Rect& pressed,
                       const Rect& disabled) {
    bitmapId_ = bitmapId;
    cells_ = {normal, hover, pressed, disabled};
    strip_.reset();  // loaded again on the next paint
    update();
}

// Disabled wins over the rest. normalLook_ is tested before the press, so a push button pressed
// before its hover has arrived still uses the normal cell.
CMsBtn::Look CMsBtn::CurrentLook() const {
    const bool pressed = isDown() || (checkBox_ && checked_);
    if (!isEnabled()) return kDisabled;
    if (normalLook_) return kNormal;
    if (hovering_ && !pressed) return kHover;
    return kPressed;
}

// Colours lie in pairs of background and text, so a hovered, unpressed button takes entry 2 for
// its background and 3 for its text.
ColorRef CMsBtn::Colour(bool text) const {
    const int offset = text ? 1 : 0;
    if (disabled_) return colours_[6 + offset];
    if (normalLook_) return colours_[0 + offset];
    if (hovering_) return pressed_ ? colours_[4 + offset] : colours_[2 + offset];
    return colours_[4 + offset];
}

void CMsBtn::paintEvent(QPaintEvent*) {
    pressed_ = isDown() || (checkBox_ && checked_);
    disabled_ = !isEnabled();
    QPainter painter(this);
    Canvas dc(painter);
    const Rect item{0, 0, width(), height()};
    dc.FillRect(item, Colour(false));
    if (bitmapId_ != -1) {
        // Loaded at the first paint that needs it and then kept; after a failed load strip_ stays
        // null and the next paint tries again.
        if (!strip_) strip_ = ResourceManager::GetInstance()->LoadResourceImage(bitmapId_, kResourceBitmap);
        if (strip_) {
            const Rect& cell = cells_[CurrentLook()];
            dc.CopyCell(*strip_, cell.left, cell.top, item);
        }
    }
    if (!text().isEmpty()) DrawCaptionText(dc, text(), item);
}

void CMsBtn::DrawCaptionText(Canvas& dc, const QString& text, Rect rect) {
    if (pressed_ && !checkBox_) rect = rect.Offset(pressedOffset_.x(), pressedOffset_.y());
    const std::string utf8 = text.toStdString();
    const Rect measured = Canvas::MeasureText(dc.CurrentFont(), utf8, rect, DT_WORDBREAK | DT_CENTER);
    // Centres the measured block: a 60 by 14 text in a 100 by 30 button gives dx 20 and dy 8.
    const int dx = (rect.Width() - measured.Width()) / 2, dy = (rect.Height() - measured.Height()) / 2;
    Rect centred{rect.left + dx, rect.top + dy, rect.left + dx + measured.Width(), rect.top + dy + measured.Height()};
    const ColorRef old = dc.SetTextColor(Colour(true));
    dc.DrawText(utf8, centred, DT_WORDBREAK | DT_CENTER);
    dc.SetTextColor(old);
}

void CMsBtn::mouseMoveEvent(QMouseEvent* event) {
    // Until the hover arrives every move asks again for it after 10 ms of rest.
    inside_ = true;
    if (!hovering_) hoverTimer_.start();
    QAbstractButton::mouseMoveEvent(event);
}

void CMsBtn::OnMouseHover() {
    if (checkBox_) return;
    hovering_ = true;
    normalLook_ = false;
    update();
}

void CMsBtn::leaveEvent(QEvent* event) {
    inside_ = false;
    hoverTimer_.stop();
    if (hovering_ && !checkBox_) {
        hovering_ = false;
        normalLook_ = true;
        update();
    }
    QAbstractButton::leaveEvent(event);
}

// The flag flips before the command is posted, so a parent that asks IsButtonChecked while
// handling it gets the new state. A control id of 0 posts nothing.
void CMsBtn::OnClicked() {
    if (checkBox_) {
        checked_ = !checked_;
        update();
    }
    if (controlId_ != 0)
        PostMessage(parentWidget(), WM_COMMAND, MakeWParam(static_cast<unsigned>(controlId_), BN_CLICKED), 0);
}
