#include "engine/search/ClusterStartReader.h"

#include "storage/IStorageDevice.h"

#include <algorithm>
#include <cstdint>

HeldClusterCheck::StartBytes ClusterStartReader(IStorageDevice& device, std::int64_t baseSector,
                                                std::int64_t sectorsPerCluster, std::int64_t clusters,
                                                const CarvingServices& carving) {
    constexpr std::int64_t kMostBytes = 4096;
    IStorageDevice* const d = &device;
    return {[d, baseSector, sectorsPerCluster, clusters](std::int64_t cluster, std::vector<std::uint8_t>& out) {
                const std::int64_t sectorSize = d->GetSectorSize();
                if (cluster < 0 || cluster >= clusters || sectorsPerCluster <= 0 || sectorSize <= 0 || baseSector < 0 ||
                    cluster > (INT64_MAX - baseSector) / sectorsPerCluster)
                    return false;
                const std::int64_t sectors = std::clamp<std::int64_t>(kMostBytes / sectorSize, 1, sectorsPerCluster);
                out.assign(static_cast<std::size_t>(sectors * sectorSize), 0);
                return d->ReadSectorsStrict(out.data(), baseSector + cluster * sectorsPerCluster, sectors) == 1;
            },
            carving};
}
