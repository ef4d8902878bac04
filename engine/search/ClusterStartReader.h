// The reader a HeldClusterCheck is given for the first clusters it weighs:
// cluster n of a volume is `sectorsPerCluster` sectors from `baseSector` +
// n * sectorsPerCluster on the device, read strictly (a sector that does not
// read fails the read), at most its first 4 KiB: what the analysers look at
// of a file's first bytes, and little to read for the many deleted files of
// a card written over and over.
#pragma once

#include "engine/search/HeldClusterCheck.h"

class IStorageDevice;

// `clusters`: how many clusters the volume has; a cluster past them, or
// before it, does not read. The device must outlive the check's Mark.
HeldClusterCheck::StartBytes ClusterStartReader(IStorageDevice& device, std::int64_t baseSector,
                                                std::int64_t sectorsPerCluster, std::int64_t clusters,
                                                const CarvingServices& carving);
