// Message boxes opened as real modal dialogs over their owners, as the
// program's own are: a box runs its step of the script once its modal loop
// is up, and one still open after five seconds is closed and counted.
#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "tests/wizard/WizardTestSupport.h"

namespace wiztest {

class ModalBoxes : public RecordingPrompts {
public:
    // What happens while the n-th box (from 0) is open; a step may end the
    // box. Boxes without a step of their own run `whileOpen`.
    std::vector<std::function<void(QDialog& box)>> steps;
    std::function<void()> whileOpen;
    int leftOpen = 0;
    // The windows each box had over it when it was open.
    std::vector<QWidget*> owners;

    int MessageBox(QWidget* owner, const std::string& text, const std::string&, int) override {
        const std::size_t n = texts.size();
        texts.push_back(text);
        owners.push_back(owner);
        QDialog box(owner);
        QTimer::singleShot(0, &box, [this, n, &box] {
            if (n < steps.size() && steps[n])
                steps[n](box);
            else if (whileOpen)
                whileOpen();
        });
        QTimer::singleShot(5000, &box, [this, &box] {
            ++leftOpen;
            box.reject();
        });
        return box.exec() == QDialog::Accepted ? platform::ui::IDOK : platform::ui::IDCANCEL;
    }
};

}  // namespace wiztest
