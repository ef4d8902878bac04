#include "engine/controller/CDeletedRecoveryController.h"
#include "engine/controller/IRecoveryController.h"

std::atomic<IRecoveryController*> CurrentRecoveryController{nullptr};

IRecoveryController* CreateRecoveryController(int type) {
    switch (type) {
        case kScanQuick: return new CDeletedRecoveryController();
        // The deep-scan controller is not part of the engine yet.
        default: return nullptr;
    }
}
