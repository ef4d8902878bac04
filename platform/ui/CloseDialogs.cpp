/*
 * Searches only the owner's direct children and calls reject() on dialogs both visible and modal.
 */
#include "platform/ui/CloseDialogs.h"

#include <QDialog>

namespace platform::ui {

void CloseDialogsOver(QWidget* owner) {
    if (owner == nullptr) return;
    for (QDialog* dialog : owner->findChildren<QDialog*>(Qt::FindDirectChildrenOnly))
        if (dialog->isVisible() && dialog->isModal()) dialog->reject();
}

}  // namespace platform::ui
