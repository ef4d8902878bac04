#include "app/scan/RecoveryGraph.h"
#include "engine/controller/IRecoveryController.h"

RecoveryGraph* RecoveryGraph::GetInstance() {
    static RecoveryGraph instance(ScanDriverOptions{.createController = &CreateRecoveryController});
    return &instance;
}
