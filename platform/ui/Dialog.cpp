#include "platform/ui/Dialog.h"

namespace platform::ui {

Dialog::Dialog(QWidget* parent) : MessageWindow<QDialog>(parent) {}

void Dialog::Initialise() {
    if (initialised_) return;
    initialised_ = true;
    OnInitDialog();
}

int Dialog::DoModal() {
    Initialise();
    return exec();
}

}  // namespace platform::ui
