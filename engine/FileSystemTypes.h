// File-system type codes carried by file-system nodes (the same codes as
// partitions and volumes use; one definition, kept by the storage layer).
#pragma once

#include "storage/volumes/FileSystemTypes.h"
