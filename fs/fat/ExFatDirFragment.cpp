/*
 * Gathers what a run of directory sectors says about its volume and turns it into limits on the
 * cluster size. Sets, bitmap, up-case and label data come in while the run grows, and SetPosition
 * keeps its extent. ComputeClusterBounds closes the run: it relies on the cluster order FinishSet
 * keeps and changes the bounds from bytes to sectors, so it must not run twice on one fragment.
 * IsSizeOutOfBounds and CheckClusterClaims then judge a proposed cluster size.
 */
#include "fs/fat/ExFatDirFragment.h"

#include <algorithm>
#include <utility>

namespace {
constexpr std::uint32_t kLastDataCluster = 0xFFFFFFF5;
constexpr std::uint16_t kFolder = 0x10;

// Numbering starts at 2; an empty file carries cluster 0 and so takes no part in the bounds or the
// claims.
bool IsDataCluster(std::uint64_t c) { return c >= 2 && c <= kLastDataCluster; }

// The largest power of two dividing v (1 for 0).
std::uint32_t LowestPowerOfTwo(std::uint32_t v) { return v == 0 ? 1 : v & (~v + 1); }

std::uint32_t NextPowerOfTwo(std::uint64_t v) {
    std::uint64_t p = 1;
    while (p < v) p <<= 1;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(p, 0x80000000u));
}
}  // namespace

void ExFatDirFragment::FinishSet(const ExFatEntrySet& set) {
    lowestFirstCluster = std::min(lowestFirstCluster, set.firstCluster);
    highestFirstCluster = std::max(highestFirstCluster, set.firstCluster);
    const bool folder = (set.attributes & kFolder) != 0;
    // A folder's length is a whole number of clusters, so the cluster cannot exceed the largest
    // power of two dividing it: a length of 0x18000 caps it at 0x8000 bytes.
    if (folder) clusterUpperBound = std::min(clusterUpperBound, LowestPowerOfTwo(static_cast<std::uint32_t>(set.dataLength)));
    if (!set.inUse) {
        deletedSets.push_back(set);
        return;
    }
    auto at = std::upper_bound(liveSets.begin(), liveSets.end(), set.firstCluster,
                               [](std::uint32_t c, const ExFatEntrySet& s) { return c < s.firstCluster; });
    liveSets.insert(at, set);
    if (folder) liveFolderClusters.push_back(set.firstCluster);
}

void ExFatDirFragment::SetBitmap(std::uint32_t firstCluster, std::uint64_t dataLength) {
    flags |= kHasBitmap;
    lowestUsableCluster = std::max(lowestUsableCluster, firstCluster + 1);
    bitmapClusters = static_cast<std::uint32_t>(std::min<std::uint64_t>(dataLength * 8, 0xFFFFFFFFu));
}

void ExFatDirFragment::SetUpcase(std::uint32_t firstCluster, std::uint64_t dataLength) {
    flags |= kHasUpcase;
    lowestUsableCluster = std::max(lowestUsableCluster, firstCluster + 1);
    upcaseCluster = firstCluster;
    upcaseLength = dataLength;
}

void ExFatDirFragment::SetLabel(const char16_t* units, std::size_t count) {
    flags |= kHasLabel;
    label.fill(0);
    std::copy_n(units, std::min(count, label.size() - 1), label.begin());
}

void ExFatDirFragment::Clear() {
    liveSets.clear();
    deletedSets.clear();
    liveFolderClusters.clear();
    // A field added to the struct needs its own line below, or its value is carried over into the
    // next fragment.
    const ExFatDirFragment fresh;
    lowestFirstCluster = fresh.lowestFirstCluster;
    highestFirstCluster = fresh.highestFirstCluster;
    clusterLowerBound = fresh.clusterLowerBound;
    clusterUpperBound = fresh.clusterUpperBound;
    firstSector = fresh.firstSector;
    span = fresh.span;
    flags = fresh.flags;
    lowestUsableCluster = fresh.lowestUsableCluster;
    bitmapClusters = fresh.bitmapClusters;
    upcaseCluster = fresh.upcaseCluster;
    upcaseLength = fresh.upcaseLength;
    label = fresh.label;
    successor = fresh.successor;
    predecessor = fresh.predecessor;
}

void ExFatDirFragment::SetPosition(std::int64_t sector) {
    if (firstSector < 0) {
        firstSector = sector;
        span = 1;
    } else if (sector >= firstSector) {
        // Sectors in between count too: a first sector of 100 and now 103 give a span of 4.
        span = static_cast<std::uint32_t>(std::min<std::int64_t>(sector - firstSector + 1, 0xFFFFFFFF));
    }
}

void ExFatDirFragment::ComputeClusterBounds(std::uint32_t sectorShift) {
    const ExFatEntrySet* previous = nullptr;
    for (const ExFatEntrySet& set : liveSets) {
        if (!IsDataCluster(set.firstCluster)) continue;
        if (previous && previous->noFatChain) {
            // The contiguous file before has to fit into the d clusters up to this set, which
            // gives a least cluster size. With 100000 bytes from cluster 10 and this set at 13, d
            // is 3, `need` is 33334 and the bound becomes 65536.
            std::uint64_t d = set.firstCluster - previous->firstCluster;
            // Two sets on one first cluster say nothing about the size; with this divisor a length
            // below 4 GiB gives a `need` of at most 1.
            if (d == 0) d = 0xFFFFFFFF;
            const std::uint64_t need = (previous->dataLength + d - 1) / d;
            if (need > clusterLowerBound) clusterLowerBound = NextPowerOfTwo(need);
        }
        previous = &set;
    }
    clusterLowerBound >>= sectorShift;
    clusterUpperBound >>= sectorShift;
    if (clusterLowerBound == 0) clusterLowerBound = 1;
}

bool ExFatDirFragment::IsSizeOutOfBounds(std::uint64_t spc) const {
    return !(clusterLowerBound <= spc && spc <= clusterUpperBound && spc >= span);
}

void ExFatDirFragment::LinkBounds(ExFatDirFragment& a, ExFatDirFragment& b) {
    // Both parts lie in one volume and share its cluster size. Bounds that do not meet leave lower
    // above upper, and IsSizeOutOfBounds then refuses every size.
    const std::uint32_t lower = std::max(a.clusterLowerBound, b.clusterLowerBound);
    const std::uint32_t upper = std::min(a.clusterUpperBound, b.clusterUpperBound);
    a.clusterLowerBound = b.clusterLowerBound = lower;
    a.clusterUpperBound = b.clusterUpperBound = upper;
}

bool CheckClusterClaims(const std::vector<ExFatDirFragment*>& fragments, std::uint64_t clusterBytes) {
    if (clusterBytes == 0) return false;
    // Each set claims a range of clusters; the ranges are compared sorted, so
    // that a large contiguous file costs one range, not a walk of its clusters.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    for (const ExFatDirFragment* f : fragments) {
        for (const ExFatEntrySet& set : f->liveSets) {
            if (!IsDataCluster(set.firstCluster)) continue;
            std::uint64_t clusters = 1;
            // A set with a FAT chain claims its first cluster alone. A contiguous one rounds up:
            // 70000 bytes in 32768-byte clusters from cluster 5 claim 5 to 7, so `end` is 8.
            if (set.noFatChain) clusters = std::max<std::uint64_t>(1, set.dataLength / clusterBytes + (set.dataLength % clusterBytes != 0));
            const std::uint64_t end = std::uint64_t{set.firstCluster} + clusters;
            if (end - 1 > kLastDataCluster) return false;
            ranges.emplace_back(set.firstCluster, end);
        }
    }
    std::sort(ranges.begin(), ranges.end());
    // Comparing neighbours is enough: among ranges sorted by start, any overlap shows up in some
    // adjacent pair.
    for (std::size_t i = 1; i < ranges.size(); ++i)
        if (ranges[i].first < ranges[i - 1].second) return false;
    return true;
}
