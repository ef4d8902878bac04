#include "browser/preview/CButtonPlus.h"

#include <QPainter>

#include "app/ResourceManager.h"

namespace FileSelCtrl {

CButtonPlus::CButtonPlus(int normal, int hover, int pressed, int disabled, QWidget* parent)
    : QPushButton(parent), normal_(normal), hover_(hover), pressed_(pressed), disabled_(disabled) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    if (!normal_.IsNull()) setFixedSize(normal_.Size());
}

const CMaskedBitmap& CButtonPlus::CurrentBitmap() const {
    if (isDown() && !pressed_.IsNull()) return pressed_;
    if (!isEnabled() && !disabled_.IsNull()) return disabled_;
    if (hovering_ && !hover_.IsNull()) return hover_;
    return normal_;
}

void CButtonPlus::paintEvent(QPaintEvent*) {
    QPainter p(this);
    CurrentBitmap().Draw(p, 0, 0);
    p.setFont(ResourceManager::GetInstance()->GetFont(16, 400, 0));
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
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
