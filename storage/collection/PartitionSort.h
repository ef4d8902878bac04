// The order of the partition list: mounted volumes first, by mount path, then
// the others in the order they were collected.
#pragma once

#include "storage/collection/PartitionEntry.h"

#include <vector>

void SortPartitionEntries(std::vector<PartitionEntry>& rows);
