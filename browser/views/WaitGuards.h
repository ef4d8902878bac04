// Guards around long user-interface work: a wait cursor for as long as the
// guard lives, and the main window kept disabled while a preview is prepared.
#pragma once

#include <QPointer>
#include <QWidget>

namespace FileSelCtrl {

class CSimpleWaitCursor {
public:
    CSimpleWaitCursor();
    ~CSimpleWaitCursor();
    CSimpleWaitCursor(const CSimpleWaitCursor&) = delete;
    CSimpleWaitCursor& operator=(const CSimpleWaitCursor&) = delete;
};

class CUIWaitProc {
public:
    // The application's main window: the given one, else the active top window.
    explicit CUIWaitProc(QWidget* mainWindow = nullptr);
    ~CUIWaitProc();
    CUIWaitProc(const CUIWaitProc&) = delete;
    CUIWaitProc& operator=(const CUIWaitProc&) = delete;

private:
    QPointer<QWidget> window_;
};

}  // namespace FileSelCtrl
