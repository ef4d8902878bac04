// Runs a dialog's modal loop while a test step acts on the shown dialog.
#pragma once

#include <QCoreApplication>
#include <QTimer>
#include <functional>

#include "platform/ui/Dialog.h"

namespace skintest {

// `during` runs once the modal loop is up (events flushed); the loop then
// runs until the dialog ends. Returns DoModal's result.
inline int RunModal(platform::ui::Dialog& dialog, const std::function<void()>& during) {
    QTimer::singleShot(0, &dialog, [&] {
        QCoreApplication::processEvents();
        during();
        QCoreApplication::processEvents();
    });
    // A test that forgets to end the dialog fails instead of hanging.
    QTimer::singleShot(10000, &dialog, [&] { dialog.EndDialog(-99); });
    return dialog.DoModal();
}

}  // namespace skintest
