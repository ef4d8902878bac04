// The folder tree of a FAT partition a deep scan rebuilt, read from the
// directory sectors the scan saw rather than from the root down: each folder
// is read from its own first cluster, folders whose parent was not found go
// under "Lost Folders", and directory clusters no folder chain reached
// become "DIR%d" folders there.
#pragma once

#include "engine/CFileNode.h"
#include "fs/fat/FatDirectoryHints.h"

class FatDirectoryWalker;

// Walks the partition of `walker` (a deep walk) and hands its tree over; a
// rebuilt tree has a "Lost Folders" folder only when some folder went there.
// The walker keeps its cluster bitmap.
FileNodeTreePtr WalkFromHints(FatDirectoryWalker& walker, const FatDirectoryClusterMap& records);
