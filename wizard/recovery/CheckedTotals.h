// The checked files of the result roots: how many there are and how many
// bytes they hold, recounted from the trees at the moment of asking.
#pragma once

#include <cstdint>
#include <vector>

class CFileSystemNode;

namespace recovery {

struct CheckedTotals {
    std::int64_t files = 0;
    std::int64_t bytes = 0;
};

// Recounts every root's statistics and adds up the checked files and bytes.
CheckedTotals RecountCheckedTotals(const std::vector<CFileSystemNode*>& roots);

}  // namespace recovery
