// Program entry: the application's start-up runs the main dialog. With
// QUARVELTON_EXIT_AFTER_MS set, the dialog closes itself after that many
// milliseconds (demos, smoke runs and screenshots).
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "app/startup/ApplicationStartup.h"
#include "platform/ui/DeviceChangeSource.h"
#include "platform/ui/Messages.h"
#include "storage/DiskReader.h"
#include "wizard/main/CQMTUIDlg.h"
#include "wizard/main/ProgramHooks.h"

namespace {

int RunMainDialog() {
    UiCtrl::InstallProgramHooks();
    UiCtrl::CQMTUIDlg dialog(nullptr, platform::ui::CreateSystemDeviceChangeSource());
    SetApplicationMainWindow(&dialog);
    if (qEnvironmentVariableIsSet("QUARVELTON_EXIT_AFTER_MS")) {
        // Closing goes the dialog's own way: scan stopped, browser released.
        QTimer::singleShot(qEnvironmentVariableIntValue("QUARVELTON_EXIT_AFTER_MS"), &dialog,
                           [&dialog] { dialog.PostMessage(platform::ui::WM_CLOSE, 0, 0); });
    }
    dialog.DoModal();
    SetApplicationMainWindow(nullptr);
    // Closing the main dialog is the program's normal end.
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int status = RunApplication(argc, argv, RunMainDialog);
    // A read the system still holds may not come back for minutes: the
    // process ends without waiting on it (its reading thread owns what the
    // read needs), having let go of the single-instance lock already.
    if (DiskReader::AnyReadInKernel()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
