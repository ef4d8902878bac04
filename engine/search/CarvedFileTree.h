// The tree of carved files ("More Lost Files", one folder per file type) is
// made by the carving library, above the engine. It registers its maker here
// once at start-up; the deep controller (over the whole device, when no
// partition was chosen) and the file-system deep searches (per partition,
// with its cluster-use test) call it through AddCarvedFileTree.
#pragma once

#include <functional>

#include "engine/search/CRawFileInfo.h"
#include "engine/search/IIterator.h"

class CSearchedPartitionInfo;
class IDirectoryTreeBuilder;
class IIsClusterUsed;
class IStorageDevice;

// Adds the carved files of the iterator that lie in free space of the
// partition (every file without a partition) to the builder; 1 when a tree
// was made, 0 otherwise.
using CarvedFileTreeMaker = std::function<int(IStorageDevice* device, IIterator<CRawFileInfo*>* records,
                                              IDirectoryTreeBuilder* builder, CSearchedPartitionInfo* partition,
                                              IIsClusterUsed* clusterUse)>;

// Registers the maker, or removes it with an empty one.
void SetCarvedFileTreeMaker(CarvedFileTreeMaker make);
// Runs the registered maker; 0 without one.
int AddCarvedFileTree(IStorageDevice* device, IIterator<CRawFileInfo*>* records, IDirectoryTreeBuilder* builder,
                      CSearchedPartitionInfo* partition, IIsClusterUsed* clusterUse);
