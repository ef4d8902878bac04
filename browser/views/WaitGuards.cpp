#include "browser/views/WaitGuards.h"

#include <QApplication>
#include <QGuiApplication>

namespace FileSelCtrl {

CSimpleWaitCursor::CSimpleWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }

CSimpleWaitCursor::~CSimpleWaitCursor() { QGuiApplication::restoreOverrideCursor(); }

CUIWaitProc::CUIWaitProc(QWidget* mainWindow) : window_(mainWindow ? mainWindow : QApplication::activeWindow()) {
    if (window_) window_->setEnabled(false);
}

CUIWaitProc::~CUIWaitProc() {
    // The window may have gone meanwhile; QPointer then holds null.
    if (window_) window_->setEnabled(true);
}

}  // namespace FileSelCtrl
