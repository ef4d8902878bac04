/*
 * Shortens a file's extents to end before a given cluster and lowers its size to match.
 * BoundAtNextStart takes a run list from the properties, lets CutRunsBeforeCluster rebuild it in
 * place, and stores it back last.
 */
#include "fs/fat/FileStartBound.h"

#include "fs/fat/CFatFamilyProperties.h"

#include <algorithm>
#include <vector>

std::uint64_t CutRunsBeforeCluster(IDataRunList& list, std::uint64_t endCluster) {
    const std::vector<DataRun> runs = list.Runs();
    // Run starts count from cluster 2.
    const std::int64_t end = endCluster < 2 ? 0
                             : endCluster - 2 > static_cast<std::uint64_t>(INT64_MAX)
                                 ? INT64_MAX
                                 : static_cast<std::int64_t>(endCluster - 2);
    list.Clear();
    std::uint64_t kept = 0;
    for (const DataRun& run : runs) {
        if (run.length <= 0) continue;
        if (run.IsSparse()) {
            list.AddRun(run);
            continue;
        }
        if (run.start < 0 || run.start >= end) continue;
        // With endCluster 10, end is 8: a run {5, 10} is cut to {5, 3} and counts 3 clusters.
        const std::int64_t length = std::min(run.length, end - run.start);
        list.AddRun({run.start, length});
        kept += static_cast<std::uint64_t>(length);
    }
    return kept;
}

void BoundAtNextStart(CFatFamilyProperties& p, std::uint64_t nextStart, std::uint64_t clusterBytes) {
    if (nextStart == FileStartMarks::kNone) return;
    std::unique_ptr<IDataRunList> runs = p.CreateDataRunList();
    if (!runs) return;
    const std::uint64_t kept = CutRunsBeforeCluster(*runs, nextStart);
    // The division keeps the product within INT64_MAX. The size only ever goes down, to 0 when no
    // cluster is kept; sparse runs do not count.
    if (clusterBytes != 0 && kept <= static_cast<std::uint64_t>(INT64_MAX) / clusterBytes &&
        static_cast<std::int64_t>(kept * clusterBytes) < p.GetFileSize())
        p.SetFileSize(static_cast<std::int64_t>(kept * clusterBytes));
    p.SetDataRuns(std::move(runs));
}
