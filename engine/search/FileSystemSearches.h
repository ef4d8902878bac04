// The quick and deep searches of the file systems, made through the makers
// their libraries fill into the file-system descriptors (FileSystemTable.h).
// The quick controller asks for the search that fits its target's type; the
// deep controller asks for a fresh set of searches for every scan, in the
// table's order (NTFS, FAT, the signature search, exFAT), the order in which
// every block is handed to them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "storage/volumes/FileSystemTypes.h"

class ICompleteFileSystemSearchController;
class IQuickFileSystemSearchController;

// A new quick search for the type code, or null when its descriptor has none.
std::unique_ptr<IQuickFileSystemSearchController> CreateQuickSearch(FileSystemTypeCode fileSystemType);

// One new deep search per descriptor that has a maker, in table order,
// skipping makers that make nothing; the signature search (the RAW
// descriptor's) only when `rawSearch` is set.
std::vector<std::unique_ptr<ICompleteFileSystemSearchController>> CreateDeepSearches(bool rawSearch);
// Whether a deep scan would have any search to run.
bool HasDeepSearches(bool rawSearch);
// False when a type code names a file system that has no deep search yet: a
// deep pass over such a volume would find nothing of it. True for a code no
// descriptor answers, for one whose file system is not read at all (a disk,
// a lost, unknown or ext partition) and for RAW.
bool DeepSearchServes(FileSystemTypeCode fileSystemType);
