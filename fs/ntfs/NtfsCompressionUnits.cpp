/*
 * Walks the runs once while filling one unit at a time. Pieces of an unfinished unit wait in
 * `pending`, because the kind of the unit is known only from the piece that completes it.
 */
#include "fs/ntfs/NtfsCompressionUnits.h"

#include <algorithm>
#include <cstdint>

namespace ntfs {

bool SplitIntoCompressionUnits(const std::vector<DataRun>& runs, std::vector<CompressionPiece>& pieces,
                               const std::function<bool()>& continueRun, std::int64_t clusterLimit) {
    std::vector<CompressionPiece> pending;
    std::int64_t missing = kCompressionUnitClusters;
    std::int64_t cut = 0;  // clusters cut so far, whole units and pending
    // Rounds the limit up to whole units, so 17 clusters become 32; the first branch keeps the
    // addition from overflowing.
    const std::int64_t unitEnd = clusterLimit > INT64_MAX - kCompressionUnitClusters
                                     ? INT64_MAX
                                     : (clusterLimit + kCompressionUnitClusters - 1) / kCompressionUnitClusters *
                                           kCompressionUnitClusters;
    for (const DataRun& run : runs) {
        if (continueRun && !continueRun()) return false;
        if (cut >= unitEnd) break;
        if (run.length <= 0) break;
        const bool hole = run.IsSparse();
        if (!hole && (run.start < 0 || run.start > INT64_MAX - run.length)) break;
        // Never more than the units the file still needs.
        const std::int64_t length = std::min(run.length, unitEnd - cut);
        std::int64_t used = 0;
        while (length - used >= missing) {
            CompressionPiece last{hole ? -1 : run.start + used, static_cast<std::int32_t>(missing), kPiecePlain};
            // The completing piece decides: 5 data clusters followed by a hole of 11 make both
            // pieces compressed, a hole filling all 16 is a zero unit, and a unit completed by
            // data is plain.
            if (hole) last.kind = missing == kCompressionUnitClusters ? kPieceZeroUnit : kPieceCompressed;
            for (CompressionPiece& p : pending) p.kind = last.kind;
            pieces.insert(pieces.end(), pending.begin(), pending.end());
            pieces.push_back(last);
            pending.clear();
            used += missing;
            missing = kCompressionUnitClusters;
        }
        if (length > used) {
            const std::int64_t rest = length - used;
            pending.push_back({hole ? -1 : run.start + used, static_cast<std::int32_t>(rest), kPiecePlain});
            // `rest` is less than `missing` here, so `missing` stays between 1 and 16 and the
            // casts to 32 bits lose nothing.
            missing -= rest;
        }
        cut += length;
    }
    pieces.insert(pieces.end(), pending.begin(), pending.end());
    return true;
}

}  // namespace ntfs
