#include "platform/ui/Dialog.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <map>
#include <string>
#include <typeinfo>

namespace platform::ui {

namespace {

// Where the middle of each kind of dialog was last left, from the middle of
// its parent window, for this run of the program. Kept from the middle, not
// the corner: a window maximised or restored since then has another corner
// and size, and a dialog nobody moved still opens centred on it as it is now.
// User-interface thread only.
std::map<std::string, QPoint>& Places() {
    static std::map<std::string, QPoint> places;
    return places;
}

QPoint Middle(const QWidget* parent) { return parent->window()->frameGeometry().center(); }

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

// The corner that centres a dialog of this size on the parent's window (on
// the screen without parent).
QPoint Centred(const QWidget* parent, QSize size) {
    QRect area;
    if (parent != nullptr) {
        area = parent->window()->frameGeometry();
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    return QPoint(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2);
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
    // after that it opens where the user left it, as far from the middle of
    // the parent window as it is now.
    // The kind is the dialog's own class (our dialogs add no meta-object of
    // their own, so Qt's class name would make every dialog one kind). Its
    // middle is kept, so a dialog of the kind with another size is placed
    // around the same point.
    // A dialog without a parent has no corner to keep a place from: it opens
    // centred on the active window, or on the screen.
    const std::string kind = typeid(*this).name();
    const QPoint half(width() / 2, height() / 2);
    QWidget* parent = parentWidget();
    if (parent == nullptr) {
        QWidget* active = QApplication::activeWindow();
        move(OnScreen(Centred(active != this ? active : nullptr, size()), size()));
        return exec();
    }
    if (const auto it = Places().find(kind); it != Places().end())
        move(OnScreen(Middle(parent) + it->second - half, size()));
    else
        move(OnScreen(Centred(parent, size()), size()));
    const int result = exec();
    if (QWidget* still = parentWidget()) Places()[kind] = pos() + QPoint(width() / 2, height() / 2) - Middle(still);
    return result;
}

}  // namespace platform::ui
