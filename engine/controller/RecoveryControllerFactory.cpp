#include "engine/controller/CCompleteRecoveryController.h"
#include "engine/controller/CDeletedRecoveryController.h"
#include "engine/controller/IRecoveryController.h"
#include "engine/search/FileSystemSearches.h"

RecoveryControllerPtr CreateRecoveryController(int type, bool rawSearch) {
    switch (type) {
        case kScanQuick: return RecoveryControllerPtr(new CDeletedRecoveryController());
        case kScanDeep:
            // A deep scan without any search would read the whole device for
            // nothing; the pages then offer the quick scan instead.
            if (!HasDeepSearches(rawSearch)) return nullptr;
            return RecoveryControllerPtr(new CCompleteRecoveryController());
        default: return nullptr;
    }
}
