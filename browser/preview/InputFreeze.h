// While an object of this class lives, user input (keys, mouse, wheel,
// touch, shortcuts, closing by the window manager) to every window of the
// program is dropped, so a nested wait can keep the event loop turning for
// painting and timers without the user acting on the windows behind it.
#pragma once

#include <QObject>

namespace FileSelCtrl {

class InputFreeze : public QObject {
public:
    InputFreeze();
    ~InputFreeze() override;
    InputFreeze(const InputFreeze&) = delete;
    InputFreeze& operator=(const InputFreeze&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace FileSelCtrl
