// The starts of the files a walk of a FAT or exFAT volume found, and the
// bound they set on a file whose size is past what its volume can hold and
// whose clusters no chain gives (a deleted file read over the free clusters
// from its start, a file stored as one contiguous run): its extents end
// where the next file starts, so that no two such files are read over the
// same free space.
#pragma once

#include "engine/IDataRunList.h"

class CFatFamilyProperties;

#include <cstdint>
#include <set>

class FileStartMarks {
public:
    static constexpr std::uint64_t kNone = UINT64_MAX;

    // Notes the first cluster of a file or folder; cluster numbers below 2
    // are no start.
    void Note(std::uint64_t cluster) {
        if (cluster >= 2) m_starts.insert(cluster);
    }
    // The first start noted above `cluster`, or kNone.
    std::uint64_t NextAbove(std::uint64_t cluster) const {
        const auto it = m_starts.upper_bound(cluster);
        return it == m_starts.end() ? kNone : *it;
    }
    void Clear() { m_starts.clear(); }

private:
    std::set<std::uint64_t> m_starts;
};

// Cuts a list of runs counted from cluster 2 (as FAT and exFAT lists count
// them) so that no cluster at or past `endCluster` remains; sparse runs stay
// as they are. Answers the clusters kept.
std::uint64_t CutRunsBeforeCluster(IDataRunList& list, std::uint64_t endCluster);

// Cuts a file's extents before `nextStart` (see CutRunsBeforeCluster), its
// size to the bytes they keep when that is less; nothing changes when
// `nextStart` is FileStartMarks::kNone or the file has no runs.
void BoundAtNextStart(CFatFamilyProperties& p, std::uint64_t nextStart, std::uint64_t clusterBytes);
