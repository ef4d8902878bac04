// Small drawing pieces the file views and their header share: the 12-pixel
// check box of a check state, the sort arrow, and one line of text cut with
// an ellipsis that reports whether it had to be cut.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>

class QPainter;

namespace FileSelCtrl {

inline constexpr int kCheckBoxSize = 12;

// state: 1 unchecked, 2 partly checked, 3 checked.
void DrawCheckBox(QPainter& painter, const QRect& box, int state);
// sortState 1 ascending (points up), 2 descending (points down).
void DrawSortArrow(QPainter& painter, const QRect& area, int sortState, const QColor& color);
// Draws the text on one line, vertically centred, left aligned, cut with "..."
// at the end. True when the text did not fit.
bool DrawElidedText(QPainter& painter, const QRect& rect, const QString& text);

}  // namespace FileSelCtrl
