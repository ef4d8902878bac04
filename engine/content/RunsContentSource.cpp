/*
 * Serves byte ranges of a file by walking its runs from the first one on every read. Two file
 * offsets drive the walk: where the current run begins and where the next output byte lies. Each
 * run met fills its share of the output from the volume or with zeros. No state is kept between
 * reads, so they may come in any order.
 */
#include "engine/content/RunsContentSource.h"

#include <algorithm>
#include <utility>

RunsContentSource::RunsContentSource(std::vector<DataRun> runs, std::int64_t clusterBytes, std::int64_t size,
                                     std::int64_t valid, VolumeRead read)
    : runs_(std::move(runs)),
      clusterBytes_(clusterBytes),
      size_(std::max<std::int64_t>(size, 0)),
      valid_(std::clamp<std::int64_t>(valid, 0, std::max<std::int64_t>(size, 0))),
      read_(std::move(read)) {}

bool RunsContentSource::Read(std::int64_t offset, std::span<std::uint8_t> out) {
    // Comparing with the bytes left after the offset avoids a sum that could overflow.
    if (offset < 0 || offset > size_ || static_cast<std::int64_t>(out.size()) > size_ - offset) return false;
    if (clusterBytes_ <= 0) return out.empty();
    std::int64_t at = offset;                                 // file offset of out[done]
    std::size_t done = 0;
    std::int64_t runBegin = 0;                                // file offset where the run starts
    for (const DataRun& r : runs_) {
        if (done == out.size()) break;
        if (r.length <= 0 || r.length > INT64_MAX / clusterBytes_) return false;
        const std::int64_t runBytes = r.length * clusterBytes_;
        if (runBegin > INT64_MAX - runBytes) return false;
        const std::int64_t runEnd = runBegin + runBytes;
        if (at >= runEnd) {
            runBegin = runEnd;
            continue;
        }
        const std::int64_t take = std::min<std::int64_t>(runEnd - at, static_cast<std::int64_t>(out.size() - done));
        std::span<std::uint8_t> piece = out.subspan(done, static_cast<std::size_t>(take));
        // Past the valid data the file reads as zeros, whatever is there.
        const std::int64_t readable = std::clamp<std::int64_t>(valid_ - at, 0, take);
        if (r.IsSparse()) {
            std::fill(piece.begin(), piece.end(), std::uint8_t{0});
        } else {
            if (readable > 0) {
                // The bound leaves room for the whole run, so the volume offset below cannot
                // overflow.
                if (r.start < 0 || r.start > (INT64_MAX - runBytes) / clusterBytes_) return false;
                const std::int64_t volumeAt = r.start * clusterBytes_ + (at - runBegin);
                if (!read_ || !read_(volumeAt, piece.first(static_cast<std::size_t>(readable)))) return false;
            }
            std::fill(piece.begin() + readable, piece.end(), std::uint8_t{0});
        }
        done += static_cast<std::size_t>(take);
        at += take;
        runBegin = runEnd;
    }
    // False when the runs end before the request is filled; the output may then be partly written.
    return done == out.size();
}
