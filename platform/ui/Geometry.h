// Rectangles in the left/top/right/bottom form the skin descriptions use, with
// right and bottom exclusive, and their conversion to Qt's rectangles.
#pragma once

#include <QRect>

namespace platform::ui {

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    constexpr int Width() const { return right - left; }
    constexpr int Height() const { return bottom - top; }
    constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
    // Left and top inclusive, right and bottom exclusive.
    constexpr bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    constexpr Rect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    constexpr Rect Inset(int d) const { return {left + d, top + d, right - d, bottom - d}; }
    friend constexpr bool operator==(const Rect&, const Rect&) = default;

    QRect ToQRect() const { return QRect(left, top, right - left, bottom - top); }
};

}  // namespace platform::ui
