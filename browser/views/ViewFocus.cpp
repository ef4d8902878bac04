/*
 * Picks the rectangle that shows the keyboard's place and draws the frame there; as it paints on
 * the viewport, it has to be called from within the viewport's paint event.
 */
#include "browser/views/ViewFocus.h"

#include <QAbstractItemView>
#include <QPainter>

#include "app/skin/ItemFocus.h"

namespace FileSelCtrl {

void DrawViewFocus(QAbstractItemView& view, bool wholeRow) {
    if (!view.hasFocus()) return;
    QWidget* viewport = view.viewport();
    const QAbstractItemModel* model = view.model();
    QModelIndex current = view.currentIndex();
    // Without a current item the first one under the root stands in; an empty model gives an
    // invalid index, which leads to the whole viewport.
    if (!current.isValid() && model != nullptr) current = model->index(0, 0, view.rootIndex());
    QRect place;
    if (current.isValid()) {
        place = view.visualRect(current);
        if (place.isEmpty()) return;  // the row is scrolled out of sight
        if (wholeRow) place = QRect(0, place.top(), viewport->width(), place.height());
    } else {
        place = viewport->rect();
    }
    QPainter painter(viewport);
    UiCtrl::DrawFocusFrame(painter, place.adjusted(0, 0, -1, -1));
}

}  // namespace FileSelCtrl
