// The keyboard's focus on a tree or list of the browser: the dotted frame
// around the row or cell the keyboard is on, or along the inside of the view
// while it has no row at all (an empty folder), so that a focused view always
// shows it.
#pragma once

class QAbstractItemView;

namespace FileSelCtrl {

// Draws on the view's viewport while the view has the focus. `wholeRow`
// frames the current row across the viewport rather than its first cell.
void DrawViewFocus(QAbstractItemView& view, bool wholeRow);

}  // namespace FileSelCtrl
