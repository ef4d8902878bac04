/*
 * Counts the clusters of a range that the volume's bitmap marks in use. The constructor locates
 * the bitmap's runs and checks them against the volume; CountInUse then splits a range into
 * chunks, and Chunk reads each through those runs on first need and caches it. A chunk that fails
 * is cached as empty, so it is not tried again and later counts that need it also give nothing.
 */
#include "fs/ntfs/NtfsVolumeBitmap.h"

#include "storage/IStorageDevice.h"

#include <algorithm>
#include <bit>

NtfsVolumeBitmap::NtfsVolumeBitmap(IStorageDevice& device, const CNTFSMftRuns& mft, const NtfsVolumePlace& place,
                                   std::int64_t chunkBytes)
    : device_(device), place_(place), chunkBytes_(chunkBytes > 0 && chunkBytes % 8 == 0 ? chunkBytes : kChunkBytes) {
    // The order matters: sizes are tested before anything is read, and runs_ must be filled before
    // RunsInsideVolume looks at it.
    loaded_ = place.sectorsPerCluster > 0 && place.clusterCount > 0 && device.GetSectorSize() > 0 &&
              ReadNtfsBitmapRuns(device, mft, place, runs_) && RunsInsideVolume();
}

bool NtfsVolumeBitmap::RunsInsideVolume() const {
    // A record whose runs leave the volume is not the bitmap it names, even
    // where some of its clusters would read.
    for (const NtfsExtent& e : runs_.Extents())
        if (e.lcn >= 0 && (e.length <= 0 || e.lcn >= place_.clusterCount || e.length > place_.clusterCount - e.lcn))
            return false;
    // The length is compared with the room left, which avoids an overflowing sum: in 1,000
    // clusters, a run at 990 may have 10 clusters but not 11.
    return true;
}

const std::vector<std::uint8_t>& NtfsVolumeBitmap::Chunk(std::int64_t index) {
    auto found = chunks_.find(index);
    if (found != chunks_.end()) return found->second;
    // The entry is made before reading, so every early return below leaves the empty chunk that
    // marks failure.
    std::vector<std::uint8_t>& chunk = chunks_[index];
    const std::int64_t sectorSize = device_.GetSectorSize();
    const std::int64_t clusterBytes = sectorSize * place_.sectorsPerCluster;
    // Rounded up so that the last few clusters keep their byte: 1,001 clusters need 126 bytes.
    const std::int64_t bitmapBytes = (place_.clusterCount + 7) / 8;
    const std::int64_t from = index * chunkBytes_;
    const std::int64_t to = std::min(bitmapBytes, from + chunkBytes_);
    if (from >= to) return chunk;
    // Whole bitmap clusters around the chunk, each where its run puts it.
    const std::int64_t firstVcn = from / clusterBytes;
    const std::int64_t endVcn = (to + clusterBytes - 1) / clusterBytes;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>((endVcn - firstVcn) * clusterBytes), 0);
    for (std::int64_t vcn = firstVcn; vcn < endVcn; ++vcn) {
        const std::int64_t lcn = runs_.VcnToLcn(vcn);
        if (lcn < 0 || lcn >= place_.clusterCount ||
            !device_.ReadSectorsStrict(bytes.data() + (vcn - firstVcn) * clusterBytes,
                                 place_.clusterBase + lcn * place_.sectorsPerCluster, place_.sectorsPerCluster))
            return chunk;  // empty: nothing known of these clusters
    }
    // Drops the bytes before the chunk in its first cluster. With 128 KiB clusters and 64 KiB
    // chunks, chunk 1 reads cluster 0 whole and skips 65,536 bytes.
    const std::int64_t skip = from - firstVcn * clusterBytes;
    chunk.assign(bytes.begin() + skip, bytes.begin() + skip + (to - from));
    return chunk;
}

std::optional<std::int64_t> NtfsVolumeBitmap::CountInUse(std::int64_t first, std::int64_t count) {
    if (count <= 0) return 0;
    if (!loaded_) return std::nullopt;
    // A range starting below cluster 0 is counted as wholly in use.
    if (first < 0) return count;
    std::int64_t inUse = 0;
    const std::int64_t end = first > INT64_MAX - count ? INT64_MAX : first + count;
    const std::int64_t known = std::min(end, place_.clusterCount);
    // The part past the volume: with 1,000 clusters, asking for 20 from 990 adds 10 here and
    // leaves 990 to 999 for the loop.
    if (end > known) inUse += end - std::max(first, known);
    const std::int64_t chunkBits = chunkBytes_ * 8;
    // Has no step of its own, because the inner loop carries bit on to the chunk's end.
    for (std::int64_t bit = first; bit < known;) {
        const std::int64_t index = bit / chunkBits;
        const std::int64_t chunkEnd = std::min(known, (index + 1) * chunkBits);
        const std::vector<std::uint8_t>& chunk = Chunk(index);
        if (chunk.empty()) return std::nullopt;
        for (; bit < chunkEnd; ++bit) {
            const std::int64_t at = bit - index * chunkBits;
            // Whole bytes at a time where the range allows.
            if (at % 8 == 0 && chunkEnd - bit >= 8) {
                inUse += std::popcount(chunk[static_cast<std::size_t>(at / 8)]);
                // The loop's own increment adds the eighth.
                bit += 7;
                continue;
            }
            // Bits run from the lowest up: position 10 is bit 2 of byte 1.
            inUse += (chunk[static_cast<std::size_t>(at / 8)] >> (at % 8)) & 1;
        }
    }
    return inUse;
}
