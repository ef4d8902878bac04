// A key pressed as the user presses it: it goes to the widget of the window
// that has the keyboard focus, else to the window itself.
#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace qvtest {

inline QWidget* KeyTarget(QWidget* window) {
    QWidget* top = window->window();
    QWidget* focused = top->focusWidget();
    return focused != nullptr ? focused : top;
}

inline void PressKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* top = window->window();
    if (!top->isActiveWindow()) {
        top->activateWindow();
        QApplication::processEvents();
    }
    QTest::keyClick(KeyTarget(top), key, modifiers);
    QApplication::processEvents();
}

}  // namespace qvtest
