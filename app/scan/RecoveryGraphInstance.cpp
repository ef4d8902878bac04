/*
 * Builds the process-wide driver on first use; its factory reads the raw-search setting anew for
 * each controller it makes.
 */
#include "app/scan/RecoveryGraph.h"
#include "engine/ScanSettings.h"
#include "engine/controller/IRecoveryController.h"

RecoveryGraph* RecoveryGraph::GetInstance() {
    static RecoveryGraph instance(ScanDriverOptions{.createController = [](int mode) {
        return CreateRecoveryController(mode, ScanSettings::Instance().rawSearch != 0);
    }});
    return &instance;
}
