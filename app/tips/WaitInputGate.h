// While the file tree of a scan is built, the program waits with a tip on
// screen that does not block the main window's close button: input reaches
// only the tip, a question opened meanwhile, and the close button of the
// program's skinned windows (a close from the window manager is turned into
// that button's command, so it asks the same question). Everything else is
// dropped while the gate lives.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class WaitInputGate : public QObject {
public:
    explicit WaitInputGate(QWidget* tip);
    ~WaitInputGate() override;
    WaitInputGate(const WaitInputGate&) = delete;
    WaitInputGate& operator=(const WaitInputGate&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* tip_;
    // The modal window that was on top when the wait began (the main window):
    // only questions opened since take input.
    QPointer<QWidget> modalBefore_;
};
