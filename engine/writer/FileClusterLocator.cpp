#include "engine/writer/FileClusterLocator.h"

#include "engine/CFileNode.h"
#include "engine/controller/IRecoveryController.h"

namespace writer {

namespace {

class RecoveryClusterLocator : public IFileClusterLocator {
public:
    bool Locate(CFileNode* node, ClusterGeometry& out) override {
        if (!node) return false;
        std::int64_t base = 0;
        std::int32_t spc = 0;
        // The scan's controller knows partitions it rebuilt; the node's root
        // answers for everything else.
        IRecoveryController* controller = CurrentRecoveryController.load();
        if (!(controller && controller->GetFilePartitionInfo(node, &base, &spc) == 1) &&
            !node->GetPartitionInfo(&base, &spc))
            return false;
        out.clusterBase = base;
        out.sectorsPerCluster = spc;
        return true;
    }
};

}  // namespace

IFileClusterLocator& DefaultFileClusterLocator() {
    static RecoveryClusterLocator locator;
    return locator;
}

}  // namespace writer
