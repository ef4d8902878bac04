// The tree of carved files ("More Lost Files", one folder per file type) is
// made by the carving library, above the engine. It hands its maker to the
// scan through the scan context's carving services; the deep controller (over
// the whole device, when no partition was chosen) and the file-system deep
// searches (per partition, with its cluster-use test) call it from there.
#pragma once

#include <functional>

#include "engine/search/CRawFileInfo.h"
#include "engine/search/IIterator.h"

class CSearchedPartitionInfo;
class IDirectoryTreeBuilder;
class IIsClusterUsed;
class IStorageDevice;
struct ScanContext;

// Adds the carved files of the iterator that lie in free space of the
// partition (every file without a partition) to the builder, with the scan's
// switches, limits and stop flag; 1 when a tree was made, 0 otherwise.
using CarvedFileTreeMaker = std::function<int(const ScanContext& context, IStorageDevice* device,
                                              IIterator<CRawFileInfo*>* records,
                                              IDirectoryTreeBuilder* builder, CSearchedPartitionInfo* partition,
                                              IIsClusterUsed* clusterUse)>;
