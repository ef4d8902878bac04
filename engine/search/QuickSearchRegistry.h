// The quick searches by file-system type. The file-system libraries sit above
// the engine, so each registers a maker for the type codes it reads (FAT
// 0, 1, 2; NTFS 3; exFAT 7) once at start-up, by an explicit call; the quick
// controller asks here for the search that fits its target.
#pragma once

#include <functional>

class IQuickFileSystemSearchController;

// Makes a new search owned by the caller, or null.
using QuickSearchCreator = std::function<IQuickFileSystemSearchController*()>;

// Registers (or replaces) the maker of a file-system type code; false for an
// empty maker.
bool RegisterQuickSearch(int fileSystemType, QuickSearchCreator create);
void UnregisterQuickSearch(int fileSystemType);
// A new search for the type, or null when none is registered.
IQuickFileSystemSearchController* CreateQuickSearch(int fileSystemType);
