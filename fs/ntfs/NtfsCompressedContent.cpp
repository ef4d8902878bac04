#include "fs/ntfs/NtfsCompressedContent.h"

#include "engine/IDataRunList.h"
#include "engine/content/IFileContentReader.h"
#include "engine/writer/RecoverResult.h"
#include "fs/ntfs/NtfsCompressionUnits.h"
#include "fs/ntfs/NtfsLznt1.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

namespace ntfs {

namespace {

class UnitWriter {
public:
    UnitWriter(IContentTarget& target)
        : target_(target),
          clusterBytes_(static_cast<std::int64_t>(target.SectorSize()) * target.SectorsPerCluster()),
          buffer_(static_cast<std::size_t>(clusterBytes_) * kCompressionUnitClusters) {}

    // Writes the pieces until fileSize bytes are written. A RecoverResult.
    int WriteUnits(const std::vector<CompressionPiece>& pieces, std::int64_t fileSize) {
        std::int64_t owed = fileSize;
        std::size_t i = 0;
        while (i < pieces.size() && owed > 0) {
            const CompressionPiece& piece = pieces[i];
            const std::int64_t pieceBytes = static_cast<std::int64_t>(piece.count) * clusterBytes_;
            std::int64_t written = 0;
            if (piece.kind == kPieceCompressed) {
                written = WriteCompressedUnit(pieces, i, owed);
                if (written < 0) return kRecoverFailed;
            } else {
                written = std::min(pieceBytes, owed);
                if (piece.IsHole() || piece.kind == kPieceZeroUnit) {
                    // A hole of a plain unit, or a unit of zeros.
                    if (!target_.Skip(written)) return kRecoverFailed;
                } else {
                    target_.ReadClusters(buffer_.data(), piece.start, piece.count);
                    if (!target_.Write(buffer_.data(), static_cast<std::size_t>(written))) return kRecoverFailed;
                }
                ++i;
            }
            owed -= written;
            if (!target_.BytesDone(written)) return kRecoverCancelled;
        }
        return kRecoverDone;
    }

private:
    // Writes one unit that holds compressed chunks, starting at pieces[i];
    // moves i past the unit's pieces. Bytes written, or -1 on a write failure.
    std::int64_t WriteCompressedUnit(const std::vector<CompressionPiece>& pieces, std::size_t& i, std::int64_t owed) {
        // The unit's pieces add up to 16 clusters; its data pieces come first and
        // hold the chunks one after another. A unit is always written at its full
        // length (or to the end of the file), so the units after it stay in place.
        const std::int64_t firstCluster = pieces[i].start;
        std::vector<std::uint8_t> input(static_cast<std::size_t>(clusterBytes_) * kCompressionUnitClusters);
        std::size_t read = 0;
        std::int64_t unitClusters = 0;
        bool inData = true;
        while (i < pieces.size() && pieces[i].kind == kPieceCompressed && unitClusters < kCompressionUnitClusters) {
            const CompressionPiece& p = pieces[i];
            if (p.IsHole()) inData = false;
            if (inData) {
                target_.ReadClusters(input.data() + read, p.start, p.count);
                read += static_cast<std::size_t>(p.count * clusterBytes_);
            }
            unitClusters += p.count;
            ++i;
        }
        const std::size_t unitBytes = static_cast<std::size_t>(unitClusters * clusterBytes_);
        std::uint8_t* out = buffer_.data();
        std::memset(out, 0, unitBytes);
        const std::span<const std::uint8_t> data(input.data(), read);
        if (read >= 2 && data[0] == 0 && data[1] == 0) {
            // No chunk header: the clusters are taken as they stand.
            std::memcpy(out, data.data(), std::min(read, unitBytes));
        } else if (!DecompressLznt1Unit(std::span<std::uint8_t>(out, unitBytes), data)) {
            // The unit keeps the bytes before the damage and zeros after it.
            target_.UnitDamaged(firstCluster);
        }
        const std::int64_t bytes = std::min(static_cast<std::int64_t>(unitBytes), owed);
        if (!target_.Write(out, static_cast<std::size_t>(bytes))) return -1;
        return bytes;
    }

    IContentTarget& target_;
    std::int64_t clusterBytes_;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace

int WriteCompressedFile(IContentTarget& target, const IDataRunList& runs, std::int64_t fileSize) {
    if (target.SectorsPerCluster() > kMaxCompressedSectorsPerCluster) return kRecoverFailed;
    const std::int64_t clusterBytes = static_cast<std::int64_t>(target.SectorSize()) * target.SectorsPerCluster();
    std::vector<CompressionPiece> pieces;
    if (!SplitIntoCompressionUnits(runs.Runs(), pieces, [&target] { return target.KeepGoing(); },
                                   (fileSize + clusterBytes - 1) / clusterBytes))
        return kRecoverFailed;  // the tree walk's next callback reports the cancel
    return UnitWriter(target).WriteUnits(pieces, fileSize);
}

}  // namespace ntfs
