/*
 * Sums the checked files and bytes of the result trees into one pair of totals.
 */
#include "wizard/recovery/CheckedTotals.h"

#include "engine/CFileNode.h"

namespace recovery {

CheckedTotals RecountCheckedTotals(const std::vector<CFileSystemNode*>& roots) {
    CheckedTotals totals;
    for (CFileSystemNode* root : roots) {
        if (root == nullptr) continue;
        // Must come before GetStatistics, so the sums follow the current checks.
        root->RecountStatistics();
        FileTreeStatistics stats;
        root->GetStatistics(stats);
        totals.files += stats.checkedFileCount;
        totals.bytes += stats.checkedSize;
    }
    // Both stay zero for an empty list or only null roots.
    return totals;
}

}  // namespace recovery
