#include "platform/ui/Dialog.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <map>
#include <string>

namespace platform::ui {

namespace {

// Where each kind of dialog was last left, from its parent window's corner
// (the screen's for a dialog without parent), for this run of the program.
// User-interface thread only.
std::map<std::string, QPoint>& Places() {
    static std::map<std::string, QPoint> places;
    return places;
}

QPoint Corner(const QWidget* parent) { return parent != nullptr ? parent->window()->pos() : QPoint(); }

// The point moved as little as needed for the dialog to lie on a screen.
QPoint OnScreen(QPoint at, QSize size) {
    const QScreen* screen = QGuiApplication::screenAt(at);
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return at;
    const QRect area = screen->availableGeometry();
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    return at;
}

}  // namespace

Dialog::Dialog(QWidget* parent) : MessageWindow<QDialog>(parent) {}

void Dialog::Initialise() {
    if (initialised_) return;
    initialised_ = true;
    OnInitDialog();
}

int Dialog::DoModal() {
    Initialise();
    // The first time a kind of dialog opens it is centred on its parent;
    // after that it opens where the user left it.
    const std::string kind = metaObject()->className();
    if (const auto it = Places().find(kind); it != Places().end())
        move(OnScreen(Corner(parentWidget()) + it->second, size()));
    const int result = exec();
    Places()[kind] = pos() - Corner(parentWidget());
    return result;
}

}  // namespace platform::ui
