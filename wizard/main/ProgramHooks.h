// Connects the results page to the parts built beside it: its recover
// command and the browser's single-file request run the recovery flow.
#pragma once

namespace UiCtrl {

// Installs the program's hooks; the program's start-up calls it once.
void InstallProgramHooks();

}  // namespace UiCtrl
