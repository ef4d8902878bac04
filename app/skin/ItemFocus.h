// Keyboard focus among the windowless skin items of the program's windows:
// which items take it (visible, enabled buttons, check boxes, tiles and
// links), the one a skinned window holds, the frame drawn around it and the
// press that Space or Return gives it. Tab and Shift+Tab walk one chain per
// window: the focusable items of every skinned widget, in reading order, and
// the other widgets that take Tab focus, in the window's focus order; in a
// window with items of its own (a skinned dialog, where items and widgets
// are placed by hand on one surface) all of them in reading order.
#pragma once

#include <QRect>
#include <QWidget>

class QPainter;

#include "app/skin/ItemMap.h"

namespace UiCtrl {

class ItemFocus {
public:
    // Buttons, check boxes, tiles and links that can be pressed now.
    static bool Focusable(const UiItem* item);

    // The focused item; null when there is none or it can no longer be pressed.
    UiItem* Current(const ItemMap& items) const;
    int CurrentId() const { return id_; }
    void Set(int id) { id_ = id; }
    void Clear() { id_ = 0; }
    // Presses the focused item as a click does; false when there is none.
    bool Press(const ItemMap& items) const;
    // Presses it when Return does (UiItem::TakesReturn); false otherwise.
    bool PressByReturn(const ItemMap& items) const;
    // Presses an item as a click does; false when it cannot be pressed now.
    static bool PressItem(UiItem* item);
    // A dotted frame around the focused item, `offsetY` pixels down.
    void Draw(const ItemMap& items, Canvas& dc, int offsetY = 0) const;

private:
    int id_ = 0;
};

// A widget that draws skin items and holds keyboard focus among them.
class ItemFocusHost {
public:
    virtual ~ItemFocusHost() = default;
    virtual ItemFocus& KeyFocus() = 0;
    virtual const ItemMap& FocusItems() const = 0;
    // Where the items' coordinates start in the widget (a dialog draws its
    // items below its caption).
    virtual QPoint ItemOrigin() const { return {}; }
};

// The keyboard focus's dotted frame along the inside of `rect`: the one look
// of a focused item and of a focused button or tab strip of the browser.
void DrawFocusFrame(QPainter& painter, const QRect& rect);

// Moves the keyboard focus of `window` one stop on (forward) or back. False
// when the window has no stop at all.
bool MoveWindowFocus(QWidget* window, bool forward);

}  // namespace UiCtrl
