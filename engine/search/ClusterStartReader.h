// The reader a HeldClusterCheck is given for the bytes of the files it
// weighs: cluster n of a volume is `sectorsPerCluster` sectors from
// `baseSector` + n * sectorsPerCluster on the device, read strictly (a
// sector that does not read fails the read) and only within the volume.
#pragma once

#include "engine/search/HeldClusterCheck.h"

#include <memory>

class IStorageDevice;

// `clusters`: how many clusters the volume has; bytes past them do not
// read. `stop`: the scan's stop flag; once it is set nothing reads and the
// checks end. The device must outlive the check's Mark.
HeldClusterCheck::StartBytes ClusterStartReader(IStorageDevice& device, std::int64_t baseSector,
                                                std::int64_t sectorsPerCluster, std::int64_t clusters,
                                                const CarvingServices& carving,
                                                std::shared_ptr<const StopToken> stop = nullptr);
