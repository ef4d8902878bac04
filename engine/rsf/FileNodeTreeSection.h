// The section of a scan-result file that holds the found-file trees: each
// root's record and properties, then one group of children per folder,
// folders taken breadth first.
#pragma once

#include "engine/IRSData.h"
#include "engine/rsf/IDIRBuildCallback.h"

#include <vector>

class CFileNode;

// The most roots one section holds.
inline constexpr int kMaxSavedTrees = 6;

// Writes the section for the roots (each a CFileSystemNode). False for no
// roots (nothing written) or more than 6 (the count written, the section left
// open so the file is not kept). Stream failures and cancelling pass on as
// CRSException. A child without properties cannot be represented in the
// section and is left out with its subtree.
bool SaveFileNodeTrees(const std::vector<CFileNode*>& roots, IRSData& stream, IDIRBuildCallback* callback);

// Reads the section and appends each loaded root to `roots`. False when a
// root marker is not 1 (the roots loaded so far stay). On a CRSException
// (cancel, damaged data, a child whose properties kind is unknown) every node
// made by this call is deleted, `roots` is given back as it was, and the
// exception passes on.
bool LoadFileNodeTrees(IRSData& stream, IDIRBuildCallback* callback, std::vector<CFileNode*>& roots);
