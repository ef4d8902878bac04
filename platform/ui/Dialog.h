// A modal dialog with the message contract: DoModal runs OnInitDialog once and
// then the modal loop; EndDialog(code) ends it with that result. Closing the
// window ends it with IDCANCEL, as a dialog's close box always has.
#pragma once

#include <QDialog>

#include "platform/ui/MessageWindow.h"

namespace platform::ui {

class Dialog : public MessageWindow<QDialog> {
public:
    explicit Dialog(QWidget* parent = nullptr);

    // Runs the modal loop. A dialog of a kind shown before opens where the
    // last one of its kind was left, relative to the parent window; one
    // without a parent opens centred on the active window or the screen.
    int DoModal();
    void EndDialog(int code) { done(code); }
    // Runs OnInitDialog once; DoModal does it itself. For dialogs shown without
    // a modal loop (tests, embedded use).
    void Initialise();

    void accept() override { done(IDOK); }
    void reject() override { done(IDCANCEL); }

protected:
    virtual bool OnInitDialog() { return true; }

private:
    bool initialised_ = false;
};

}  // namespace platform::ui
