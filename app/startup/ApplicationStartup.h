// The program's start-up: everything between the entry point and the modal
// main dialog (resource check, language, single instance, disk enumeration,
// file systems, crash handler, start-up log line and usage events), then the
// main dialog itself and the exit events. The entry point hands in how to run
// the main dialog, which lives in a layer above this one.
#pragma once

#include <functional>

class QWidget;

// Creates the main dialog, runs it modally, destroys it and returns its result.
using MainDialogRunner = std::function<int()>;

// Usage events of start-up and exit.
inline constexpr int kUsageCountry = 8198;
inline constexpr int kUsageProductVersion = 8199;
inline constexpr int kUsageProgramExit = 8448;

// Makes the QApplication (unless one exists), runs the start-up steps and the
// main dialog. Returns 0 when start-up stops (unusable "Resource.xml", or
// another instance runs and was asked to come to the front); otherwise the
// main dialog's result, after the exit events were sent.
int RunApplication(int argc, char** argv, const MainDialogRunner& runMainDialog);

// The window that comes to the front when another instance is started; the
// main dialog registers itself once shown (null clears). Without one, the
// top modal window comes to the front.
void SetApplicationMainWindow(QWidget* window);
