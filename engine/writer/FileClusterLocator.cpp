/*
 * Places a node's clusters by asking the scan's controller first and the node itself second.
 */
#include "engine/writer/FileClusterLocator.h"

#include "engine/CFileNode.h"
#include "engine/controller/IRecoveryController.h"

namespace writer {

bool ScanClusterLocator::Locate(CFileNode* node, ClusterGeometry& out) {
    if (!node) return false;
    std::int64_t base = 0;
    std::int32_t spc = 0;
    // Just an answer of exactly 1 counts as the controller's; otherwise the node is asked, and out
    // stays untouched if both fail.
    if (!(controller_ && controller_->GetFilePartitionInfo(node, &base, &spc) == 1) &&
        !node->GetPartitionInfo(&base, &spc))
        return false;
    out.clusterBase = base;
    out.sectorsPerCluster = spc;
    return true;
}

IFileClusterLocator& DefaultFileClusterLocator() {
    static ScanClusterLocator locator(nullptr);
    return locator;
}

}  // namespace writer
