// Connects the results page to the recovery flow: its recover command and the
// browser's single-file requests run RecoveryFlow with the page as host.
#pragma once

#include "wizard/recovery/RecoveryFlow.h"

namespace UiCtrl {

class RecoveryGraphWnd;

// The flow's host for a results page: its driver, browser, strip and
// open-dialog pointer.
RecoveryFlowHost RecoveryHostFor(RecoveryGraphWnd& page);

// Installs the flow as the results page's recovery hook, keeping the page's
// other hooks. The program calls it once at start-up.
void InstallRecoveryFlow();

}  // namespace UiCtrl
