// A damaged $MFT run list may map the same clusters again and again (one
// run repeated a hundred times): read as it stands, every record there would
// be read, and listed, once per repeat.
#pragma once

#include "fs/ntfs/NtfsRunList.h"

#include <vector>

// The extents in the same order, with every cluster an earlier extent
// already maps turned into a gap (lcn -1) of the same length: each cluster is
// read once, and what follows a repeat keeps its place (its VCNs). Sparse
// extents and extents without length pass unchanged.
std::vector<NtfsExtent> WithClustersReadOnce(const std::vector<NtfsExtent>& extents);
