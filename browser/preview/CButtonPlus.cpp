/*
 * Chooses a picture from the button's state, stretches it to the widget and draws caption and
 * focus frame over it. Enter and leave events keep the hover flag that the choice reads and ask
 * for a repaint.
 */
#include "browser/preview/CButtonPlus.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "app/ResourceManager.h"
#include "app/skin/ItemFocus.h"

namespace FileSelCtrl {

CButtonPlus::CButtonPlus(int normal, int hover, int pressed, int disabled, QWidget* parent)
    : QPushButton(parent), normal_(normal), hover_(hover), pressed_(pressed), disabled_(disabled) {
    setAttribute(Qt::WA_Hover);
    // A stop of the Tab order; Space presses it.
    setFocusPolicy(Qt::TabFocus);
    if (!normal_.IsNull()) setFixedSize(normal_.Size());
}

// Pressed wins over disabled, and disabled over hover; a state without a picture falls through to
// the next test and at last to the normal one.
const CMaskedBitmap& CButtonPlus::CurrentBitmap() const {
    if (isDown() && !pressed_.IsNull()) return pressed_;
    if (!isEnabled() && !disabled_.IsNull()) return disabled_;
    if (hovering_ && !hover_.IsNull()) return hover_;
    return normal_;
}

QFont CButtonPlus::CaptionFont() { return ResourceManager::GetInstance()->GetFont(16, 400, 0); }

void CButtonPlus::SetCaption(const QString& text) {
    setText(text);
    if (normal_.IsNull()) return;
    // A caption 70 pixels wide needs 70 + 2 * 10 = 90, so a picture 80 wide is stretched to 90.
    const int needed = QFontMetrics(CaptionFont()).horizontalAdvance(text) + 2 * kTextMargin;
    setFixedSize(std::max(normal_.Size().width(), needed), normal_.Size().height());
}

// Call this after both captions are set, since SetCaption fixes the size anew and would undo the
// match.
void CButtonPlus::MatchSizes(CButtonPlus& a, CButtonPlus& b) {
    const QSize size = a.size().expandedTo(b.size());
    a.setFixedSize(size);
    b.setFixedSize(size);
}

void CButtonPlus::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The pictures' rounded corners are about a third of their height.
    CurrentBitmap().DrawWidened(p, 0, 0, width(), height(), normal_.Size().height() / 3);
    p.setFont(CaptionFont());
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    if (hasFocus()) UiCtrl::DrawFocusFrame(p, rect().adjusted(3, 3, -4, -4));
}

void CButtonPlus::enterEvent(QEnterEvent* e) {
    hovering_ = true;
    update();
    QPushButton::enterEvent(e);
}

void CButtonPlus::leaveEvent(QEvent* e) {
    hovering_ = false;
    update();
    QPushButton::leaveEvent(e);
}

}  // namespace FileSelCtrl
