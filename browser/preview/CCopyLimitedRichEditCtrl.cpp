/*
 * Turns a text edit into a view that can only be read and scrolled, by switching off interaction
 * and dropping the events that could select or copy.
 */
#include "browser/preview/CCopyLimitedRichEditCtrl.h"

#include <QKeyEvent>
#include <QMimeData>

namespace FileSelCtrl {
namespace {

// Shift or Ctrl with any key counts, so Ctrl+End is dropped along with Ctrl+C.
bool SelectsOrCopies(const QKeyEvent* event) {
    return event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
}

}  // namespace

CCopyLimitedRichEditCtrl::CCopyLimitedRichEditCtrl(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setAcceptDrops(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    setFrameShape(QFrame::StyledPanel);
    // Keys still scroll; no text can be selected.
    setTextInteractionFlags(Qt::NoTextInteraction);
}

void CCopyLimitedRichEditCtrl::keyPressEvent(QKeyEvent* event) {
    if (SelectsOrCopies(event)) return;
    QTextEdit::keyPressEvent(event);
}

void CCopyLimitedRichEditCtrl::keyReleaseEvent(QKeyEvent* event) {
    if (SelectsOrCopies(event)) return;
    QTextEdit::keyReleaseEvent(event);
}

// The base class never sees these mouse events, so it can't start a selection or a drag.
void CCopyLimitedRichEditCtrl::mousePressEvent(QMouseEvent*) {}
void CCopyLimitedRichEditCtrl::mouseDoubleClickEvent(QMouseEvent*) {}
void CCopyLimitedRichEditCtrl::mouseMoveEvent(QMouseEvent*) {}

// The caller takes ownership of the object and gets no content in it.
QMimeData* CCopyLimitedRichEditCtrl::createMimeDataFromSelection() const { return new QMimeData; }

}  // namespace FileSelCtrl
