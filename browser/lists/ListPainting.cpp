/*
 * Draws straight onto the caller's painter. The check box and the sort arrow save and restore the
 * painter's state, while the text takes the font and pen already set, so a caller must choose
 * those first.
 */
#include "browser/lists/ListPainting.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

namespace FileSelCtrl {

void DrawCheckBox(QPainter& painter, const QRect& box, int state) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QColor(120, 130, 140));
    painter.setBrush(Qt::white);
    // A one-pixel outline reaches one pixel past the rectangle's width and height, so the
    // rectangle shrinks by one to stay inside the box.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    if (state == 2) {
        // An inset of 3 on each side leaves a 6-pixel square in a 12-pixel box.
        painter.fillRect(box.adjusted(3, 3, -3, -3), QColor(60, 120, 200));
    } else if (state == 3) {
        QPen pen(QColor(30, 90, 170));
        pen.setWidth(2);
        painter.setPen(pen);
        painter.setRenderHint(QPainter::Antialiasing, true);
        // For a 12-pixel box at (0, 0) the tick runs from (2, 6) through (5, 9) to (9, 2).
        const QPoint a(box.left() + 2, box.top() + box.height() / 2);
        const QPoint b(box.left() + box.width() / 2 - 1, box.bottom() - 2);
        const QPoint c(box.right() - 2, box.top() + 2);
        painter.drawLine(a, b);
        painter.drawLine(b, c);
    }
    painter.restore();
}

void DrawSortArrow(QPainter& painter, const QRect& area, int sortState, const QColor& color) {
    if (sortState != 1 && sortState != 2) return;
    const int cx = area.center().x();
    const int top = area.top() + 1;
    QPolygon arrow;
    if (sortState == 1) {
        arrow << QPoint(cx - 4, top + 4) << QPoint(cx + 4, top + 4) << QPoint(cx, top);
    } else {
        arrow << QPoint(cx - 4, top) << QPoint(cx + 4, top) << QPoint(cx, top + 4);
    }
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPolygon(arrow);
    painter.restore();
}

bool DrawElidedText(QPainter& painter, const QRect& rect, const QString& text) {
    const QFontMetrics metrics(painter.font());
    // Measured on the full text in the painter's current font; the result also tells the caller
    // whether a tooltip is needed.
    const bool cut = metrics.horizontalAdvance(text) > rect.width();
    const QString shown = cut ? metrics.elidedText(text, Qt::ElideRight, rect.width()) : text;
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    return cut;
}

}  // namespace FileSelCtrl
