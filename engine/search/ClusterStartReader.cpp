/*
 * Builds the byte reader through which a held-cluster check sees a volume: offset 0 is the first
 * byte of cluster 0, at baseSector. Each call checks its range against the volume's size, then
 * reads whole sectors into a buffer and copies out the part asked for. The device is held by plain
 * pointer, the stop flag by shared ownership.
 */
#include "engine/search/ClusterStartReader.h"

#include "engine/scan/StopToken.h"
#include "storage/IStorageDevice.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

HeldClusterCheck::StartBytes ClusterStartReader(IStorageDevice& device, std::int64_t baseSector,
                                                std::int64_t sectorsPerCluster, std::int64_t clusters,
                                                const CarvingServices& carving,
                                                std::shared_ptr<const StopToken> stop) {
    IStorageDevice* const d = &device;
    return {carving, [d, baseSector, sectorsPerCluster, clusters, stop](std::int64_t offset, std::span<std::uint8_t> out) {
                const std::int64_t sectorSize = d->GetSectorSize();
                if (out.empty()) return true;
                // A stop leaves nothing to read: the check that asked ends.
                if (stop && stop->IsStopped()) return false;
                // Dividing INT64_MAX down, instead of multiplying up, proves that the product for
                // volumeBytes cannot overflow.
                if (offset < 0 || clusters < 0 || sectorSize <= 0 || sectorsPerCluster <= 0 || baseSector < 0 ||
                    clusters > INT64_MAX / sectorsPerCluster / sectorSize)
                    return false;
                const std::int64_t volumeBytes = clusters * sectorsPerCluster * sectorSize;
                const auto count = static_cast<std::int64_t>(out.size());
                // Compared by subtraction, since offset + count could overflow.
                if (offset > volumeBytes || count > volumeBytes - offset) return false;
                // Strict reads of whole sectors, a bounded piece at a time.
                constexpr std::int64_t kPieceSectors = 256;
                std::vector<std::uint8_t> buffer;
                std::int64_t done = 0;
                while (done < count) {
                    const std::int64_t at = offset + done;
                    const std::int64_t skip = at % sectorSize;
                    // Rounded up to cover both ends: with 512-byte sectors, 100 bytes at offset
                    // 1000 skip 488 bytes and need (488 + 100 + 511) / 512 = 2 sectors.
                    const std::int64_t sectors =
                        std::min<std::int64_t>(kPieceSectors, (skip + (count - done) + sectorSize - 1) / sectorSize);
                    buffer.assign(static_cast<std::size_t>(sectors * sectorSize), 0);
                    // One failed piece fails the whole call, though `out` may already hold the
                    // pieces before it.
                    if (d->ReadSectorsStrict(buffer.data(), baseSector + at / sectorSize, sectors) != 1) return false;
                    // A full piece ends on a sector boundary, so skip is 0 from the second piece
                    // on.
                    const std::int64_t take = std::min<std::int64_t>(sectors * sectorSize - skip, count - done);
                    std::memcpy(out.data() + done, buffer.data() + skip, static_cast<std::size_t>(take));
                    done += take;
                }
                return true;
            },
            stop};
}
