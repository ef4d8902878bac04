// Cutting an NTFS-compressed file's runs into compression units of 16
// clusters: a unit of data followed by a hole holds LZNT1 chunks, a unit that
// is all hole reads as zeros, and a unit that is all data is stored plainly.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/IDataRunList.h"

namespace ntfs {

inline constexpr std::int32_t kCompressionUnitClusters = 16;

enum CompressionPieceKind : std::int32_t {
    kPiecePlain = 0,
    kPieceCompressed = 1,  // part of a unit that holds compressed chunks
    kPieceZeroUnit = 2,    // a unit that is one hole
};

// One run piece that does not cross a unit boundary.
struct CompressionPiece {
    std::int64_t start = -1;  // cluster, -1 for a hole
    std::int32_t count = 0;   // clusters
    std::int32_t kind = kPiecePlain;

    bool IsHole() const { return start < 0; }
    friend bool operator==(const CompressionPiece&, const CompressionPiece&) = default;
};
static_assert(sizeof(CompressionPiece) == 16);

// Cuts the runs into pieces and gives every piece the kind of its unit. Asks
// `continueRun` before each run (false cancels: the answer is false). Only
// the units that hold the first `clusterLimit` clusters are cut (runs read
// from a damaged disk may claim far more than the file needs); a run whose
// length is not positive or whose end overflows ends the cut. Pieces of a
// last, incomplete unit are plain.
bool SplitIntoCompressionUnits(const std::vector<DataRun>& runs, std::vector<CompressionPiece>& pieces,
                               const std::function<bool()>& continueRun = {},
                               std::int64_t clusterLimit = INT64_MAX);

}  // namespace ntfs
