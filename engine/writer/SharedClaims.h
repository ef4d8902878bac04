// For files in doubt because another file claims some of their clusters
// (ClusterDoubt::shared), one of the files they share them with: so that a
// user who must leave files out can see which claim which. Files placed
// through the locator; two files share where their runs cover a sector of
// the device in common.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/writer/TargetRoom.h"

namespace writer {

// For each of `files`, the index of a file it shares clusters with, among
// those of `files` that are in doubt for sharing; -1 for files not in doubt
// for sharing or whose partner is not among them.
std::vector<std::ptrdiff_t> SharingPartners(const std::vector<FileToWrite>& files, IFileClusterLocator& locator);

}  // namespace writer
