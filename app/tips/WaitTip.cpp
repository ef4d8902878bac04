#include "app/tips/WaitTip.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include "app/ResourceManager.h"
#include "app/common/ProgramClosing.h"
#include "app/tips/FreezeTipDlg.h"
#include "app/tips/WaitInputGate.h"
#include "platform/ui/PumpingWait.h"

namespace {

// The tip over the middle of the program's window (of the screen without one).
void PlaceOverTheProgram(QWidget& tip) {
    QRect area;
    if (const QWidget* window = QApplication::activeWindow())
        area = window->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    tip.move(area.left() + (area.width() - tip.width()) / 2, area.top() + (area.height() - tip.height()) / 2);
}

}  // namespace

int ShowWaitTip(QWidget* owner, const std::atomic<int>* watched, int number, const char* key) {
    FreezeTipDlg tip(owner);
    tip.busyFlag = watched;
    if (!key) {
        tip.formatValue = -1;
    } else if (number == -1) {
        tip.formatValue = -1;
        tip.customText = LoadLangString(key);
    } else {
        tip.formatValue = number;
        tip.formatKey = key;
    }
    if (!key) return tip.DoModal();
    // A wait of the scan's end: the program can still be closed meanwhile.
    tip.Initialise();
    tip.setWindowFlag(Qt::WindowStaysOnTopHint);
    PlaceOverTheProgram(tip);
    WaitInputGate gate(&tip);
    tip.show();
    platform::ui::WaitWhilePumping([&] { return !tip.isVisible() || ProgramClosing().load(); });
    return tip.result();
}
