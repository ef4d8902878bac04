/*
 * Turns mouse and keyboard input into a picture choice and a click message to the parent. Handlers
 * change the hover, pressed and selected flags and ask for a repaint; paintEvent then lets
 * CurrentImage choose the picture, or draws a styled bevel when there are no pictures. Both a
 * release inside the button and a key press end in SendClick. Create must run first, since it
 * supplies the parent and the id that the message carries.
 */
#include "browser/bars/CButtonEx.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include "app/skin/ItemFocus.h"
#include "browser/views/CFileSelToolTip.h"
#include "platform/ui/MessageTarget.h"

namespace FileSelCtrl {

namespace ui = platform::ui;

// Mouse tracking delivers moves with no button held, which hovering depends on. The opaque
// attribute stops Qt from erasing the background, so paintEvent has to fill it.
CButtonEx::CButtonEx(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Tab reaches it (a click does not take the focus from the list).
    setFocusPolicy(Qt::TabFocus);
}

// Defined here because the header only forward-declares CFileSelToolTip, and unique_ptr needs the
// full type to delete it.
CButtonEx::~CButtonEx() = default;

bool CButtonEx::Create(const QString& caption, unsigned style, const QRect& rect, QWidget* parent, int id) {
    if (parent == nullptr) return false;
    caption_ = caption;
    id_ = id;
    setParent(parent);
    setObjectName(QString::number(id));
    setGeometry(rect);
    setVisible((style & ui::WS_VISIBLE) != 0);
    // A button with a caption says what it does; a picture-only one explains itself in a tip.
    if (caption_.isEmpty()) {
        tip_ = std::make_unique<CFileSelToolTip>();
        tip_->Create(this, CFileSelToolTip::kFollowMode, QString());
    }
    return true;
}

void CButtonEx::SetImageList(const ImageList* images) {
    images_ = images;
    update();
}

// A failed load leaves the current pictures in use and the next call tries the file again.
const ImageList* CButtonEx::LoadImageList(const std::filesystem::path& bitmap, int imageWidth) {
    if (!ownImages_.IsEmpty()) return &ownImages_;
    ownImages_ = ImageList::Load(bitmap, imageWidth);
    if (ownImages_.IsEmpty()) return nullptr;
    SetImageList(&ownImages_);
    return &ownImages_;
}

void CButtonEx::SetTipText(const QString& text) {
    if (tip_) tip_->SetText(text);
}

void CButtonEx::SetTipFont(const QFont* font) {
    if (font == nullptr) return;
    setFont(*font);
    update();
    if (tip_) tip_->SetFont(*font);
}

void CButtonEx::EnableWindow(bool enable) {
    setEnabled(enable);
    if (!enable) selected_ = false;
    repaint();
}

// The parent is not told; only user input sends a click.
void CButtonEx::SetSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

// Order decides: a button both selected and hovered gives 2, and selected also wins over disabled.
// That is why EnableWindow clears the selection when disabling.
int CButtonEx::CurrentImage() const {
    if (images_ == nullptr || images_->IsEmpty()) return kFrame;
    if (selected_ || pressed_) return kPressed;
    if (!isEnabled()) return kDisabled;
    return hover_ ? kHover : kNormal;
}

void CButtonEx::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    const int image = CurrentImage();
    if (image != kFrame) {
        p.fillRect(rect(), palette().window());
        images_->Draw(p, image, QPoint(0, 0));
    } else {
        QStyleOptionButton option;
        option.initFrom(this);
        option.rect = rect();
        option.state |= selected_ ? QStyle::State_Sunken : QStyle::State_Raised;
        style()->drawControl(QStyle::CE_PushButtonBevel, &option, &p, this);
        if (!selected_ && hover_) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = rect().adjusted(2, 2, -2, -2);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
        }
    }
    if (!caption_.isEmpty()) p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, caption_);
    // The keyboard's focus: a dotted frame inside the edge.
    if (hasFocus()) UiCtrl::DrawFocusFrame(p, rect().adjusted(1, 1, -2, -2));
}

void CButtonEx::keyPressEvent(QKeyEvent* e) {
    const bool press = e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (!press || e->modifiers() != Qt::NoModifier || !isEnabled()) {
        QWidget::keyPressEvent(e);
        return;
    }
    // Set before the click is sent, so the parent's handler can read the selected look or clear it
    // again.
    if (sticky_) selected_ = true;
    SendClick();
    repaint();
    e->accept();
}

void CButtonEx::focusInEvent(QFocusEvent* e) {
    update();
    QWidget::focusInEvent(e);
}

void CButtonEx::focusOutEvent(QFocusEvent* e) {
    update();
    QWidget::focusOutEvent(e);
}

// Only the first move after entering repaints; leaveEvent resets the flag.
void CButtonEx::mouseMoveEvent(QMouseEvent*) {
    if (!hover_) {
        hover_ = true;
        repaint();
    }
}

void CButtonEx::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    pressed_ = true;
    repaint();
}

void CButtonEx::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // The button never captures the mouse: a release over another window is
    // not its release, and by then the mouse has left it.
    if (!rect().contains(e->position().toPoint())) {
        hover_ = false;
        pressed_ = false;
        repaint();
        return;
    }
    if (sticky_) selected_ = true;
    // Holds back painting while the parent handles the click, so a look that the handler changes
    // at once does not flash. The pressed flag stays set until the handler is done, and the last
    // repaint shows the final state.
    setUpdatesEnabled(false);
    if (isEnabled()) SendClick();
    setUpdatesEnabled(true);
    pressed_ = false;
    repaint();
}

void CButtonEx::leaveEvent(QEvent*) {
    if (!hover_ && !pressed_) return;
    hover_ = false;
    pressed_ = false;
    repaint();
}

// The id and BN_CLICKED share the first parameter; the second is this button's address, to be cast
// back to CButtonEx*.
void CButtonEx::SendClick() {
    ui::SendMessage(parentWidget(), ui::WM_COMMAND, ui::MakeWParam(static_cast<unsigned>(id_), ui::BN_CLICKED),
                    reinterpret_cast<ui::LParam>(this));
}

}  // namespace FileSelCtrl
