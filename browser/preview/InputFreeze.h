// While an object of this class lives, user input (keys, mouse, wheel,
// touch, shortcuts) to every window of the program is dropped, so a nested
// wait can keep the event loop turning for painting and timers without the
// user acting on the windows behind it. A click on one of the windows is
// reported (the wait brings its own window forward), and a request to close
// a window is kept for the wait to honour.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace FileSelCtrl {

class InputFreeze : public QObject {
public:
    explicit InputFreeze(std::function<void()> reached = {});
    ~InputFreeze() override;
    InputFreeze(const InputFreeze&) = delete;
    InputFreeze& operator=(const InputFreeze&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override;
    // The first window the user asked to close meanwhile (its close was
    // dropped); null when none was, or it has gone since.
    QWidget* CloseRequested() const { return closeRequested_.data(); }

private:
    std::function<void()> reached_;
    QPointer<QWidget> closeRequested_;
    bool anyClose_ = false;
};

}  // namespace FileSelCtrl
