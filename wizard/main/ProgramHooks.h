// Connects the wizard to the parts built beside it: the results page's
// recover command runs the recovery flow, its save command and the main
// dialog's import the scan-result commands, its waits the wait tip.
#pragma once

namespace UiCtrl {

// Installs the program's hooks; the program's start-up calls it once.
void InstallProgramHooks();

}  // namespace UiCtrl
