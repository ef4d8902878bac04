/*
 * Orders rows in two stable steps: mounted rows move to the front, then only that front range is
 * sorted by path.
 */
#include "storage/collection/PartitionSort.h"

#include <algorithm>

void SortPartitionEntries(std::vector<PartitionEntry>& rows) {
    const auto unmounted = std::stable_partition(rows.begin(), rows.end(),
                                                 [](const PartitionEntry& r) { return r.IsMounted(); });
    std::stable_sort(rows.begin(), unmounted,
                     [](const PartitionEntry& a, const PartitionEntry& b) { return a.mountPath < b.mountPath; });
}
